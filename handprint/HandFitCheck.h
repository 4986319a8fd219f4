#pragma once
// The fit checks of the hand-written-style forms: whether the ticked items of one kind
// land inside the printable area of the kind's printer and paper, measured with test
// texts and mark boxes at the places the hand-form layouts print them, with the kind's
// margins (hundredths kept), item adjustments and StdLeft. The first item that does
// not fit is named; nothing is drawn. The forms' dates, desired delivery, club count,
// play date and collect amount are never measured: these forms do not print them.

#include <string>
#include <vector>

#include "printing/FitCheck.h"

namespace krt::hand {

// True with an empty message when every ticked item the form prints fits; false with
// "<label>が正常に印刷できません。" for the first that does not, or "確認ができません。"
// for a kind without a hand form.
bool CheckHandWaybillFit(const print::FitCheckInput& in, std::string& message);

// What the check measures, in walk order: only ticked items whose condition holds and
// whose test text is not blank; a postal code as its seven boxes.
std::vector<print::CheckedItem> HandFitCheckItems(const print::FitCheckInput& in);

}  // namespace krt::hand
