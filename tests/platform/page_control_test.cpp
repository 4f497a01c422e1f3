/*
 * Checks TPageControl's rules for the active page and TRadioGroup's item index. The page control
 * is watched through an observer that counts one kind of change. Observer is set to the address of
 * a local counter, so the counter must outlive the control's use of it.
 */
#include "platform/components/page_control.h"

#include <gtest/gtest.h>

#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

namespace {

// Counts the changes of one kind a component reports.
class ChangeCounter : public IComponentObserver {
 public:
  explicit ChangeCounter(TChange kind) : kind_(kind) {}
  // Other kinds of change are ignored; LastIndex starts at -2, so a reported -1 can be told apart
  // from no report.
  void ComponentChanged(TComponent&, TChange change, int index) override {
    if (change != kind_) return;
    ++Count;
    LastIndex = index;
  }
  int Count = 0;
  int LastIndex = -2;

 private:
  TChange kind_;
};

}  // namespace

TEST(PageControl, TheFirstPageIsActiveAndAHiddenTabPassesTheChoiceOn) {
  TForm form("Form");
  auto* pages = form.Add<TPageControl>("Pages");
  TTabSheet* first = pages->AddPage("First", "One");
  TTabSheet* second = pages->AddPage("Second", "Two");
  ChangeCounter changes(TChange::ActivePage);
  pages->Observer = &changes;
  EXPECT_EQ(pages->ActivePage(), first);
  EXPECT_EQ(second->PageIndex(), 1);
  EXPECT_EQ(second->Caption(), "Two");

  // Hiding the active sheet's tab moves the choice to the next sheet with a tab and reports its
  // index, 1.
  first->SetTabVisible(false);
  EXPECT_EQ(pages->ActivePage(), second) << "the next sheet with a tab";
  EXPECT_EQ(changes.LastIndex, 1);
  pages->SetActivePage(first);
  EXPECT_EQ(pages->ActivePage(), second) << "a sheet without a tab cannot be chosen";
  second->SetTabVisible(false);
  EXPECT_EQ(pages->ActivePage(), nullptr);
  first->SetTabVisible(true);
  EXPECT_EQ(pages->ActivePage(), first) << "a tab shown again is taken when none is active";
  // Three changes: to second, to none, back to first; the refused SetActivePage reports nothing.
  EXPECT_EQ(changes.Count, 3);
}

TEST(RadioGroup, TheChoiceStaysWithinTheItemsAndNewItemsClearIt) {
  TForm form("Form");
  auto* group = form.Add<TRadioGroup>("Group");
  int clicks = 0;
  group->OnClick = [&clicks] { ++clicks; };
  group->SetItems({"Automatic", "Manual"});
  struct Case {
    int Set, Expected;
  } cases[] = {{1, 1}, {0, 0}, {2, -1}, {-5, -1}, {-1, -1}};
  for (const Case& c : cases) {
    group->SetItemIndex(1);
    // Each case first sets 1 and then the value under test; values out of range, high or negative,
    // clear the choice to -1.
    group->SetItemIndex(c.Set);
    EXPECT_EQ(group->ItemIndex(), c.Expected) << c.Set;
  }
  // 8 = one for the first move to 1, no click for the repeated 1 or the 1 already set in the
  // second case, then one each for the tested values and the remaining moves back to 1.
  EXPECT_EQ(clicks, 8) << "one click per change, none for a repeated choice";
  group->SetItemIndex(1);
  // Replacing the items clears a choice that was made.
  group->SetItems({"One"});
  EXPECT_EQ(group->ItemIndex(), -1);
}
