#pragma once
// Shows any form of the component model as real widgets and feeds the
// user's clicks, selections, resizes and closes back into the model. It
// knows nothing about the agent.
#include <map>
#include <memory>

class QWidget;
class TForm;
class FormWindow;

class QtRenderer {
 public:
  QtRenderer();
  ~QtRenderer();
  void FormVisibilityChanged(TForm& form);
  // Shows the form as a dialog and returns when it closes.
  void RunModal(TForm& form);

 private:
  // The window a modal form is opened over: the modal one on top, else a
  // shown form's window; none when nothing is shown.
  QWidget* OpenedOver() const;

  std::map<TForm*, std::unique_ptr<FormWindow>> windows_;
};
