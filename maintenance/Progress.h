#pragma once
// What a long maintenance run reports to its window: a caption, a bar with a range and
// a value, and a turn for the window between two steps, after which the run asks
// whether the operator wants it to stop. The window supplies a label, a progress bar
// and its event loop; tests count or script the calls.

#include <string>

namespace krt {

class RunProgress {
 public:
  virtual ~RunProgress() = default;
  virtual void SetCaption(const std::string& /*text*/) {}
  virtual void SetRange(int /*minimum*/, int /*maximum*/) {}
  virtual void SetValue(int /*value*/) {}
  // Lets the window handle what is pending (repaint, the close button).
  virtual void Serve() {}
  // Asked right after each Serve.
  virtual bool AbortRequested() { return false; }
};

// Reports nothing and never stops.
class NoProgress final : public RunProgress {};

}  // namespace krt
