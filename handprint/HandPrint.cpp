/*
 * Carries what the entry screen shows to paper or to a PDF file. CopyScreen fills a fresh buffer
 * and settles its kind, and the window then asks with ConfirmPrintText and hands that buffer to
 * PrintHandCopies, which lays it out anew for each copy within one print job. Later steps read the
 * buffer and not the form, so the kind that was confirmed is the kind that is printed.
 */
#include "handprint/HandPrint.h"

#include "common/KanriFiles.h"
#include "common/Text.h"

namespace krt::hand {
namespace {

using entry::FieldGroup;
using H = WaybillHeadRecord;
using L = WaybillLineRecord;

// Copies a field's text, right-trimmed, into a record field; true when it held any.
template <class Record>
bool Copy(const entry::EntryForm& form, FieldGroup g, int n, Record& rec, TextField to) {
  // A field the form does not have leaves the record as it was and counts as not entered.
  const entry::FieldRef f{g, n};
  if (!form.Has(f)) return false;
  const std::string t = TrimRightSpaces(form.Text(f));
  rec.Set(to, t);
  return !t.empty();
}

// A list the form does not have reads as index 0.
int ListOf(const entry::EntryForm& form, FieldGroup g, int n) {
  const entry::FieldRef f{g, n};
  return form.Has(f) ? form.ListIndex(f) : 0;
}

}  // namespace

HandPrintBuffers CopyScreen(const entry::EntryForm& form) {
  HandPrintBuffers b;
  b.head = BlankWaybillHead();
  for (auto& l : b.lines) l = BlankWaybillLine();
  H& h = b.head;
  bool any = false;
  // Copy stands left of the || so that it runs for every field; the other way round, copying would
  // stop after the first filled one.
  auto copy = [&](FieldGroup g, int n, auto& rec, TextField to) { any = Copy(form, g, n, rec, to) || any; };
  copy(FieldGroup::kCustomer, 1, h, H::consigneeName);
  copy(FieldGroup::kCustomer, 3, h, H::consigneePostal);
  copy(FieldGroup::kCustomer, 4, h, H::consigneePhone);
  for (int i = 0; i < 3; ++i) copy(FieldGroup::kCustomer, 7 + i, h, H::consigneeAddress[static_cast<std::size_t>(i)]);
  copy(FieldGroup::kRequester, 1, h, H::requesterName);
  copy(FieldGroup::kRequester, 3, h, H::requesterPostal);
  copy(FieldGroup::kRequester, 4, h, H::requesterPhone);
  for (int i = 0; i < 2; ++i) copy(FieldGroup::kRequester, 7 + i, h, H::requesterAddress[static_cast<std::size_t>(i)]);
  if (form.Edition() == 1) {
    copy(FieldGroup::kPlace, 1, h, H::farmPostal);
    copy(FieldGroup::kPlace, 2, h, H::farmAddress);
    copy(FieldGroup::kPlace, 3, h, H::farmName);
    copy(FieldGroup::kPlace, 4, h, H::farmPhone);
    copy(FieldGroup::kPlaceDetail, 3, b.lines[0], L::goodsName);
    h.Set(H::coolKind, ListOf(form, FieldGroup::kPlaceDetail, entry::kDetailCool));
    b.kind = 2;
  } else {
    h.Set(H::goodsKind, ListOf(form, FieldGroup::kOption, entry::kOptGoodsKind));
    h.Set(H::coolKind, ListOf(form, FieldGroup::kOption, entry::kOptCool));
    const auto digit = ParseNumeric(form.Has({FieldGroup::kOption, 0}) ? form.Text({FieldGroup::kOption, 0}) : "");
    // A blank or non-numeric text gives kind 0, and so does a number that rounds to 0, such as 0.5
    // (halves go to even).
    if (digit && RoundHalfEven(*digit) != 0) {
      b.kind = 1;
    } else {
      b.kind = 0;
      h.Set(H::leisureKind, ListOf(form, FieldGroup::kOption, entry::kOptLeisure));
    }
    // Goods fields are numbered 14 to a line: name and spec are 1 and 2 on the first line, 15 and
    // 16 on the second.
    for (int l = 0; l < 2; ++l) {
      copy(FieldGroup::kGoods, 14 * l + 1, b.lines[static_cast<std::size_t>(l)], L::goodsName);
      copy(FieldGroup::kGoods, 14 * l + 2, b.lines[static_cast<std::size_t>(l)], L::spec);
    }
  }
  h.Set(H::waybillKind, static_cast<uint8_t>(b.kind));
  // List choices do not count here, so a screen with nothing but those set is reported as not
  // entered.
  b.entered = any;
  return b;
}

std::string ConfirmPrintText(int kind, int copies) {
  std::string t;
  if (kind == 0) t = "送り状種類： 通常便\r\n\r\n";
  if (kind == 1) t = "送り状種類： コレクト便\r\n\r\n";
  return t + "送り状を「" + std::to_string(copies) + "枚」印刷します。\r\nよろしいですか?";
}

int CopiesFromText(const std::string& text) {
  const auto n = ParseNumeric(TrimSpaces(text));
  if (!n) return 1;
  // Rounded half to even, then held to 0 ... 9999: 2.5 gives 2, and -3 gives 0, which prints
  // nothing.
  const long long v = RoundHalfEven(*n);
  return v < 0 ? 0 : v > 9999 ? 9999 : static_cast<int>(v);
}

bool PrintHandCopies(Session& s, print::PrintDevice& device, print::PrinterCatalog* catalog,
                     const HandPrintBuffers& buffers, int copies, const std::string& pdfPath, const HandLayout& layout) {
  if (copies <= 0) return true;
  print::WaybillPrintJob job(s, device, catalog);
  // Printing with settings that could not be read would print a wrong form as a good one.
  if (!job.Load(buffers.kind)) {
    s.Op().Tell(s.MessageTitle, kMsgNotPrinted, MsgIcon::kWarning);
    return false;
  }
  // A PDF path switches the reset off, so Begin gets that path once and all copies go into it.
  const bool resetEach =
      job.Settings().mainFont.Get(FontPaperRecord::initialiseEachWaybill) != 0 && pdfPath.empty();
  bool ok = true, told = false;
  for (int copy = 0; copy < copies; ++copy) {
    if (copy == 0 || resetEach) {
      int failure = 0;
      if (!job.Begin(failure, pdfPath)) {
        // A printer that is not installed has been named by the job itself.
        if (failure == print::kPrinterRefused) s.Op().Tell(s.MessageTitle, kMsgPrinterNotReady, MsgIcon::kWarning);
        ok = false;
        // Begin's failure has been reported by now, so the general message below is held back.
        told = true;
        break;
      }
    }
    print::WaybillToPrint w;
    w.head = buffers.head;
    w.lines = buffers.lines;
    w.lineCount = buffers.kind == print::kFarmWaybill ? 1 : 2;
    // Without the sender data the form goes out without branch, customer code and shops.
    if (!ReadSenderDefaults(s, w.sender, w.shops, kKanriFile)) {
      // Both are emptied so that nothing from a failed read reaches the form.
      w.sender = {};
      w.shops = {};
    }
    print::PlacedItems items;
    const bool laidOut = layout(w, job.Settings(), s.StdLeft, items);
    // What a failed layout placed is printed and its page ended either way.
    const bool printed = job.PrintItems(items);
    // One failed copy does not stop the run: if the second of three fails, the third is still
    // printed and the result is false.
    ok = ok && laidOut && printed;
  }
  // Reached after a failed Begin too; a failure while ending counts even when every page went
  // well.
  if (!job.End()) ok = false;
  if (!ok && !told) {
    // A queue that refused the job is named with its own words, as the other programs do.
    const std::string refusal = job.RefusalMessage();
    s.Op().Tell(s.MessageTitle, refusal.empty() ? std::string(kMsgNotPrinted) : refusal + "\r\n" + kMsgNotPrinted,
                MsgIcon::kWarning);
  }
  return ok;
}

}  // namespace krt::hand
