// What forms and controls do whatever the toolkit: the character chain, the tab order, the
// hints, the activation event and the end of the loop with the main form.
#include "gui/forms.h"

#include <algorithm>

#include "gui/application.h"
#include "gui/backend.h"

namespace tolmaro::gui {
namespace {

// The form that last became active among the program's forms.
Form* g_last_active_form = nullptr;

}  // namespace

Form* Application::ActiveForm() const {
  return g_last_active_form;
}

// ---- Control ---------------------------------------------------------------------------------

void Control::SetTabOrder(int order) {
  tab_order_ = order;
  backend::SetTabStop(*this, order >= 0);
}

void Control::SetHint(const Text& hint) {
  hint_ = hint;
  backend::SetToolTip(*this, form_->ShowHint() ? hint : Text());
}

// ---- Memo: the character chain ---------------------------------------------------------------

void Memo::PerformChar(char key) {
  Form& form = Owner();
  if (form.KeyPreview() && form.OnKeyPress) {
    form.OnKeyPress(&form, key);
    if (key == 0) return;
  }
  if (OnKeyPress) {
    OnKeyPress(this, key);
    if (key == 0) return;
  }
  backend::ApplyChar(*this, key);
}

// ---- Form ------------------------------------------------------------------------------------

void Form::SetShowHint(bool on) {
  show_hint_ = on;
  for (const auto& control : controls_) control->SetHint(control->Hint());
}

void Form::ApplyTabOrder() {
  std::vector<Control*> order;
  for (const auto& control : controls_) {
    if (control->TabOrder() >= 0) order.push_back(control.get());
  }
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->TabOrder() < b->TabOrder(); });
  backend::SetTabChain(order);
}

// ---- what the toolkit reports ----------------------------------------------------------------

namespace events {

void FormActivated(Form& form) {
  // Only when the focus comes from outside the program's forms: a box of the program closing,
  // or another program handing the focus back, raises no second event.
  if (g_last_active_form == &form) return;
  g_last_active_form = &form;
  Form* sender = &form;
  Application::Guard([sender] {
    if (sender->OnActivate) sender->OnActivate(sender);
  });
}

void FormClosed(Form& form) {
  Application* app = Application::Instance();
  if (app != nullptr && app->MainForm() == &form) app->Terminate();
}

void FormGone(Form& form) {
  if (g_last_active_form == &form) g_last_active_form = nullptr;
}

void CharsTyped(Memo& memo, const std::vector<char>& keys) {
  // A failure in a handler ends the key press: the characters after it are not processed.
  Application::Guard([&memo, &keys] {
    for (const char key : keys) memo.PerformChar(key);
  });
}

void ButtonClicked(Button& button) {
  Application::Guard([&button] {
    if (button.OnClick) button.OnClick(&button);
  });
}

}  // namespace events
}  // namespace tolmaro::gui
