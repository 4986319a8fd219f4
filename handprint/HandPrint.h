#pragma once
// The print command of the hand-written-form program below its window: what of the
// screen goes into a fresh print buffer and which form it chooses, the question
// before printing, the number of copies typed, and the run over the copies through
// the one print job. Nothing is stored and nothing is marked printed.

#include <string>

#include "common/RecordReaders.h"
#include "common/Session.h"
#include "entry/EntryForm.h"
#include "handprint/HandLayouts.h"
#include "printing/PrintJob.h"

namespace krt::hand {

inline constexpr const char* kMsgNothingToPrint = "印刷する内容が入力されていません。";
inline constexpr const char* kMsgNotPrinted = "送り状を印刷できませんでした。";
inline constexpr const char* kMsgPrinterNotReady =
    "プリンタの初期化が出来ません。\r\n伝票を印刷するプリンタが設定されているかを確認してください。";

// The screen copied into a blank head and two blank lines: the consignee, the typed
// requester, the farm block (farm edition), the goods names and specs and the list
// choices; every text right-trimmed and cut at its field. `entered` is false when no
// text field held anything. The kind: 2 in the farm edition, else 1 when the delivery
// kind is a number other than 0, else 0.
struct HandPrintBuffers {
  WaybillHeadRecord head;
  WaybillLines lines{};
  int kind = 0;
  bool entered = false;
};
HandPrintBuffers CopyScreen(const entry::EntryForm& form);

// The question before the copies are printed: the kind line (none on the farm form),
// then "送り状を「<n>枚」印刷します。" and "よろしいですか?".
std::string ConfirmPrintText(int kind, int copies);

// The copies typed into the copies dialog: a text that is no number counts as 1.
int CopiesFromText(const std::string& text);

// Prints the buffer on its kind's form `copies` times into one document (or, with the
// kind's reset per waybill on a printer, one document a copy, the printer set up
// again before each), or into the PDF file. A layout that fails still ends its page,
// so the next copy never prints over it. Every failure is told to the operator; true
// only when every copy reached the spooler or the file. No copies: nothing at all.
bool PrintHandCopies(Session& s, print::PrintDevice& device, print::PrinterCatalog* catalog,
                     const HandPrintBuffers& buffers, int copies, const std::string& pdfPath = {},
                     const HandLayout& layout = LayOutHandWaybill);

}  // namespace krt::hand
