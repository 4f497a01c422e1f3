/*
 * Setters store the control's state and tell its observer; the value setters also raise the
 * control's handler, while SetItems and TMemo::SetText only notify.
 */
#include "platform/components/dialog_controls.h"

#include "platform/system/utf8_text.h"

void TCheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(TChange::Checked);
  if (OnClick) OnClick();
}

void TEdit::SetText(const std::string& text) {
  // The cut comes before the comparison, so a text that cuts to the current one changes nothing.
  const std::string kept = MaxLength > 0 ? FirstCharacters(text, static_cast<size_t>(MaxLength)) : text;
  if (kept == text_) return;
  text_ = kept;
  Changed(TChange::Text);
  if (OnChange) OnChange();
}

void TComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // New items clear the choice without raising OnChange.
  itemIndex_ = -1;
  Changed(TChange::Items);
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed(TChange::ItemIndex, index);
  if (OnChange) OnChange();
}

void TMemo::SetText(const std::string& text) {
  lines_.clear();
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    // CR LF counts as one break. Example: "a\r\nb\rc\n" gives a, b, c; a final break adds no empty
    // line, but "a\n\nb" keeps an empty middle one.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines_.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines_.push_back(line);
  Changed(TChange::Lines);
}

void TRadioGroup::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  itemIndex_ = -1;
  Changed(TChange::Items);
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed(TChange::ItemIndex, index);
  if (OnClick) OnClick();
}
