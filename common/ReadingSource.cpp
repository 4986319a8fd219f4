#include "common/ReadingSource.h"

#include "common/Utf8.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

namespace krt {
namespace {

// The part of MeCab's C interface that is used; the library is looked up at run time so
// that a machine without it still runs every program (readings then report failure).
struct mecab_t;
using MecabNew = mecab_t* (*)(int, char**);
using MecabSparseToStr = const char* (*)(mecab_t*, const char*);
using MecabDestroy = void (*)(mecab_t*);

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True for a character a reading may hold as it stands: kana, the prolonged sound mark,
// the voiced marks, ASCII and its full-width forms.
bool IsReadingChar(char32_t c) {
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x309B && c <= 0x309E) || (c >= 0x30A1 && c <= 0x30FE) ||
         (c >= 0xFF66 && c <= 0xFF9F) || (c > 0x20 && c < 0x7F) || (c >= 0xFF01 && c <= 0xFF5E);
}

bool ReadsAsItself(std::string_view surface) {
  std::size_t i = 0;
  while (i < surface.size()) {
    Utf8Char u = DecodeUtf8At(surface, i);
    if (!u.ok || !IsReadingChar(u.c)) return false;
    i += u.len;
  }
  return !surface.empty();
}

}  // namespace

struct MecabReadingSource::Impl {
  void* library = nullptr;
  mecab_t* parser = nullptr;
  MecabSparseToStr parse = nullptr;
  MecabDestroy destroy = nullptr;
  ~Impl() {
    if (parser && destroy) destroy(parser);
    if (library) ::dlclose(library);
  }
};

MecabReadingSource::MecabReadingSource(std::string dictionaryFolder) : dictionaryFolder_(std::move(dictionaryFolder)) {}

MecabReadingSource::~MecabReadingSource() = default;

bool MecabReadingSource::Open() const {
  if (tried_) return impl_ != nullptr;
  tried_ = true;
  if (!IsFile(dictionaryFolder_ + "/sys.dic") || !IsFile(dictionaryFolder_ + "/dicrc")) return false;
  auto impl = std::make_unique<Impl>();
  impl->library = ::dlopen("libmecab.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!impl->library) return false;
  auto create = reinterpret_cast<MecabNew>(::dlsym(impl->library, "mecab_new"));
  impl->parse = reinterpret_cast<MecabSparseToStr>(::dlsym(impl->library, "mecab_sparse_tostr"));
  impl->destroy = reinterpret_cast<MecabDestroy>(::dlsym(impl->library, "mecab_destroy"));
  if (!create || !impl->parse || !impl->destroy) return false;
  // No settings file of the machine is read: the dictionary and the output are ours.
  // Each morpheme comes out as "surface TAB reading LF"; an unknown one has "*".
  std::string dictionary = dictionaryFolder_;
  std::vector<std::string> args = {"mecab",
                                   "-r",
                                   "/dev/null",
                                   "-d",
                                   dictionary,
                                   "--node-format=%m\\t%f[7]\\n",
                                   "--unk-format=%m\\t*\\n",
                                   "--bos-format=",
                                   "--eos-format=EOS\\n"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  impl->parser = create(static_cast<int>(args.size()), argv.data());
  if (!impl->parser) return false;
  impl_ = std::move(impl);
  return true;
}

bool MecabReadingSource::Available() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Open();
}

std::vector<std::string> MecabReadingSource::Readings(std::string_view text) const {
  std::string input;
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x20) input.push_back(ch);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Open() || input.empty()) return {};
  const char* out = impl_->parse(impl_->parser, input.c_str());
  if (!out) return {};
  std::string_view rest = out;
  std::string reading;
  while (!rest.empty()) {
    std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line == "EOS") break;
    if (line.empty()) continue;
    std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) return {};
    std::string_view surface = line.substr(0, tab);
    std::string_view yomi = line.substr(tab + 1);
    if (!yomi.empty() && yomi != "*") {
      reading += yomi;
    } else if (ReadsAsItself(surface)) {
      reading += surface;
    } else {
      return {};
    }
  }
  if (reading.empty()) return {};
  return {reading};
}

const ReadingSource& SystemReadingSource() {
  static const MecabReadingSource source;
  return source;
}

}  // namespace krt
