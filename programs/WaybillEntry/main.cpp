// WaybillEntry: the operators' program for keying in, calling up and stepping through
// waybills.

#include "entry/ui/EntryProgramMain.h"
#include "entry/ui/WaybillEntryWindow.h"

int main(int argc, char** argv) {
  return krt::ui::RunEntryWindowProgram<krt::ui::WaybillEntryWindow>(argc, argv, "WaybillEntry");
}
