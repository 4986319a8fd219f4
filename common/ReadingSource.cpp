#include "common/ReadingSource.h"

#include "common/Utf8.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "common/FileEnv.h"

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

// A text that may be a person's name written in characters of a dictionary entry: no
// blank, and at least one ideograph.
bool MayBeName(std::string_view text) {
  bool ideograph = false;
  std::size_t i = 0;
  while (i < text.size()) {
    Utf8Char u = DecodeUtf8At(text, i);
    if (!u.ok || u.c == ' ' || u.c == 0x3000) return false;
    if ((u.c >= 0x4E00 && u.c <= 0x9FFF) || (u.c >= 0x3400 && u.c <= 0x4DBF) || (u.c >= 0xF900 && u.c <= 0xFAFF) ||
        (u.c >= 0x20000 && u.c <= 0x3FFFF))
      ideograph = true;
    i += u.len;
  }
  return ideograph;
}

constexpr const char* kPersonName = "名詞,固有名詞,人名";
constexpr const char* kFamilyName = "名詞,固有名詞,人名,姓";
constexpr const char* kGivenName = "名詞,固有名詞,人名,名";
constexpr const char* kOtherName = "名詞,固有名詞,人名,一般";

// The end of a sentence in MeCab's output: a control character no input can hold,
// followed by the cost of the best path.
constexpr char kEndMark = '\x1F';

// The head of a compiled MeCab dictionary file.
struct DictionaryHead {
  std::uint32_t magic, version, type, lexsize, lsize, rsize, dsize, tsize, fsize, dummy;
  char charset[32];
};
static_assert(sizeof(DictionaryHead) == 72);

bool ReadHead(const std::string& path, DictionaryHead& head, std::uint64_t& size) {
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(&head), sizeof head)) return false;
  in.seekg(0, std::ios::end);
  size = static_cast<std::uint64_t>(in.tellg());
  head.charset[sizeof head.charset - 1] = '\0';
  return true;
}

std::string CharsetName(const char* charset) {
  std::string out;
  for (const char* c = charset; *c; ++c)
    if (*c != '-' && *c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
  return out;
}

// True when the file is a whole user dictionary made for the system dictionary: MeCab
// is never handed a damaged one, nor one of another dictionary's ids or characters.
bool NameDictionaryFits(const std::string& user, const std::string& system) {
  constexpr std::uint32_t kMagic = 0xef718f77u, kVersion = 102, kUserType = 1;
  DictionaryHead u{}, s{};
  std::uint64_t uSize = 0, sSize = 0;
  if (!ReadHead(user, u, uSize) || !ReadHead(system, s, sSize)) return false;
  return (u.magic ^ kMagic) == uSize && u.version == kVersion && u.type == kUserType &&
         sizeof u + std::uint64_t{u.dsize} + u.tsize + u.fsize == uSize && u.version == s.version &&
         u.lsize == s.lsize && u.rsize == s.rsize && CharsetName(u.charset) == CharsetName(s.charset);
}

struct Morpheme {
  std::string surface;
  std::string kind;  // part of speech, "名詞,固有名詞,人名"; "*" when unknown
};

// True when the free analysis of the text reads what follows its first morpheme in
// pieces: a single character, a prefix or suffix, a name, or a morpheme it does not know.
bool InPieces(const std::vector<Morpheme>& morphemes) {
  for (std::size_t k = 1; k < morphemes.size(); ++k) {
    const std::string& kind = morphemes[k].kind;
    if (DecodeUtf8At(morphemes[k].surface, 0).len == morphemes[k].surface.size() || kind == "*" ||
        kind.rfind("接頭詞", 0) == 0 || kind.rfind("名詞,接尾", 0) == 0 || kind.rfind(kPersonName, 0) == 0)
      return true;
  }
  return false;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x20) out.push_back(ch);
  return out;
}

}  // namespace

struct MecabReadingSource::Impl {
  void* library = nullptr;
  mecab_t* parser = nullptr;
  mecab_t* partial = nullptr;  // reads lines "surface TAB feature pattern" as fixed tokens
  MecabSparseToStr parse = nullptr;
  MecabDestroy destroy = nullptr;
  bool names = false;
  ~Impl() {
    if (partial && destroy) destroy(partial);
    if (parser && destroy) destroy(parser);
    if (library) ::dlclose(library);
  }

  // The reading of MeCab's output for one sentence; false when a morpheme has none.
  // Also every morpheme with its part of speech, when asked for.
  static bool ReadOutput(const char* out, std::string& reading, long long& cost,
                         std::vector<Morpheme>* morphemes = nullptr) {
    reading.clear();
    cost = 0;
    if (morphemes) morphemes->clear();
    if (!out) return false;
    std::string_view rest = out;
    while (!rest.empty()) {
      std::size_t eol = rest.find('\n');
      std::string_view line = rest.substr(0, eol);
      rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
      if (!line.empty() && line[0] == kEndMark) {
        cost = std::strtoll(std::string(line.substr(1)).c_str(), nullptr, 10);
        break;
      }
      if (line.empty()) continue;
      std::size_t tab = line.find('\t'), lastTab = line.rfind('\t');
      if (tab == std::string_view::npos || lastTab == tab) return false;
      std::string_view surface = line.substr(0, tab);
      std::string_view yomi = line.substr(lastTab + 1);
      if (morphemes)
        morphemes->push_back({std::string(surface), std::string(line.substr(tab + 1, lastTab - tab - 1))});
      if (!yomi.empty() && yomi != "*") {
        reading += yomi;
      } else if (ReadsAsItself(surface)) {
        reading += surface;
      } else {
        return false;
      }
    }
    return !reading.empty();
  }
};

MecabReadingSource::MecabReadingSource(std::string dictionaryFolder, std::string nameDictionary)
    : dictionaryFolder_(std::move(dictionaryFolder)), nameDictionary_(std::move(nameDictionary)) {}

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
  // Each morpheme comes out as "surface TAB part of speech TAB reading LF"; an unknown
  // one has "*" for both.
  // The name dictionary beside the programs is opened once by the one file rule (a link,
  // a pipe or a device in its place is refused) and MeCab reads that file through its
  // descriptor, whatever its name shows meanwhile.
  int error = kErrNone;
  struct Dictionary {
    int fd = -1;
    ~Dictionary() {
      if (fd >= 0) ::close(fd);
    }
  } dictionary;
  if (!nameDictionary_.empty() && IsFile(nameDictionary_))
    dictionary.fd = OpenRegularFile(nameDictionary_, O_RDONLY, false, error);
  const std::string nameDictionary = dictionary.fd >= 0 ? "/proc/self/fd/" + std::to_string(dictionary.fd) : "";
  auto make = [&](bool names, bool partial) -> mecab_t* {
    std::vector<std::string> args = {"mecab",
                                     "-r",
                                     "/dev/null",
                                     "-d",
                                     dictionaryFolder_,
                                     "--node-format=%m\\t%f[0],%f[1],%f[2]\\t%f[7]\\n",
                                     "--unk-format=%m\\t*\\t*\\n",
                                     "--bos-format=",
                                     std::string("--eos-format=") + kEndMark + "%pC\\n"};
    if (names) {
      args.push_back("-u");
      args.push_back(nameDictionary);
    }
    if (partial) args.push_back("-p");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return create(static_cast<int>(args.size()), argv.data());
  };
  // A name dictionary that MeCab refuses (built for another dictionary, damaged) is left
  // out rather than losing every reading.
  bool names = !nameDictionary.empty() && NameDictionaryFits(nameDictionary, dictionaryFolder_ + "/sys.dic");
  impl->parser = names ? make(true, false) : nullptr;
  if (!impl->parser) {
    names = false;
    impl->parser = make(false, false);
  }
  if (!impl->parser) return false;
  impl->partial = make(names, true);
  impl->names = names;
  impl_ = std::move(impl);
  return true;
}

bool MecabReadingSource::Available() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Open();
}

bool MecabReadingSource::HasNameDictionary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Open() && impl_->names;
}

std::vector<std::string> MecabReadingSource::Readings(std::string_view text) const {
  std::string input = Printable(text);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Open() || input.empty()) return {};
  std::string reading;
  long long cost = 0;
  if (!Impl::ReadOutput(impl_->parse(impl_->parser, input.c_str()), reading, cost)) return {};
  return {reading};
}

// Called with the lock held.
bool MecabReadingSource::ParseConstrained(const std::vector<std::pair<std::string, std::string>>& tokens,
                                          Parse& out) const {
  std::string input;
  for (const auto& [surface, feature] : tokens) input += surface + "\t" + feature + "\n";
  return Impl::ReadOutput(impl_->parse(impl_->partial, input.c_str()), out.reading, out.cost);
}

std::vector<std::string> MecabReadingSource::NameReadings(std::string_view text, NamePart part) const {
  std::string input = Printable(text);
  if (!MayBeName(input)) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Open() || !impl_->partial) return {};
  // What the analysis makes of the text on its own: a word of a name that shows no
  // family and given name, known whole as a proper noun (東京, a place, not a person's
  // name), keeps that reading.
  std::string freeReading;
  long long freeCost = 0;
  std::vector<Morpheme> free;
  if (!Impl::ReadOutput(impl_->parse(impl_->parser, input.c_str()), freeReading, freeCost, &free)) free.clear();
  if (part == NamePart::kUnknown && free.size() == 1 && free[0].kind.rfind("名詞,固有名詞,", 0) == 0) return {};
  // One entry over the whole text, of the part asked for before any other name.
  std::vector<const char*> whole;
  if (part == NamePart::kFamily) whole = {kFamilyName, kOtherName, kPersonName};
  if (part == NamePart::kGiven) whole = {kGivenName, kOtherName, kPersonName};
  if (part == NamePart::kUnknown) whole = {kPersonName};
  Parse parse;
  for (const char* feature : whole)
    if (ParseConstrained({{input, feature}}, parse)) return {parse.reading};
  // A family name and a given name written together, where the analysis itself begins
  // the text with a name and reads the rest in pieces (大翔 as 大 and 翔), not as words
  // of their own (山田 and 商店): the cheapest split of the text into a family-name and
  // a given-name entry, else into one of them and a name entry of either kind.
  if (part != NamePart::kUnknown || free.size() < 2 || free[0].kind.rfind(kPersonName, 0) != 0 || !InPieces(free))
    return {};
  static const std::pair<const char*, const char*> kPairs[] = {
      {kFamilyName, kGivenName}, {kFamilyName, kOtherName}, {kOtherName, kGivenName}};
  for (const auto& [f1, f2] : kPairs) {
    std::optional<Parse> best;
    std::size_t i = 0;
    while (true) {
      i += DecodeUtf8At(input, i).len;
      if (i >= input.size()) break;
      if (ParseConstrained({{input.substr(0, i), f1}, {input.substr(i), f2}}, parse) &&
          (!best || parse.cost < best->cost))
        best = parse;
    }
    if (best) return {best->reading};
  }
  return {};
}

namespace {

// The folder of the running program, where the build puts the name dictionary.
std::string RunningProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

const ReadingSource& SystemReadingSource() {
  static const MecabReadingSource source(MecabReadingSource::kIpadicFolder,
                                         RunningProgramFolder() + "/" + kNameDictionaryFile);
  return source;
}

}  // namespace krt
