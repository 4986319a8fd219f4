// HandWaybillPrint: prints what its screen shows, typed or called up from the stored
// waybills, in a chosen number of copies onto the hand-written-style forms; it stores
// nothing.

#include "entry/ui/EntryProgramMain.h"
#include "handprint/ui/HandWaybillWindow.h"

int main(int argc, char** argv) {
  return krt::ui::RunEntryWindowProgram<krt::ui::HandWaybillWindow>(argc, argv, "HandWaybillPrint");
}
