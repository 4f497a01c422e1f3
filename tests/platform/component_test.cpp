#include "platform/components/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the components that went while it watched them.
class Watcher : public IComponentObserver {
 public:
  void ComponentChanged(TComponent&, TChange, int) override {}
  void ComponentDestroyed(TComponent& c) override { Gone.push_back(c.Name()); }
  std::vector<std::string> Gone;
};

}  // namespace

// A window may outlive the form it shows: its views are told when each
// component goes, the children included, so none reaches a freed one.
TEST(Component, AnObserverIsToldWhenItsComponentGoes) {
  Watcher watcher;
  auto form = std::make_unique<TControl>(nullptr, "TForm", "form");
  TComponent* label = form->Add<TControl>("TLabel", "label");
  TComponent* unwatched = form->Add<TControl>("TLabel", "unwatched");
  form->Observer = &watcher;
  label->Observer = &watcher;
  (void)unwatched;
  form.reset();
  EXPECT_EQ(watcher.Gone, (std::vector<std::string>{"form", "label"}));
}
