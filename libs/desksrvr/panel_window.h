#pragma once
// The operator panel: ports, queue, extensions, short numbers, billing
// lines and the command buttons. Lives on the agent's main thread.
#include <QWidget>
#include <functional>

#include "panel_model.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace desk {

class PanelWindow : public QWidget {
 public:
  // post: hands a filled command record to the agent.
  PanelWindow(PanelModel& model, std::function<void(const TStates&)> post);

  // Redraws from the model.
  void Refresh();

 private:
  void BuildPortGrid();
  QWidget* BuildQueue();
  QWidget* BuildTabs();
  QWidget* BuildCommands();
  void AddShortcut(const QKeySequence& keys, const std::function<void()>& action);
  void RefreshPorts();
  void RefreshQueue();
  void RefreshShorts();
  void RefreshLists();
  int OperatorPort() const;
  int SelectedPortIndex() const;
  void Dial(const std::string& number);
  void TakeNext();
  void TakeSelected();
  void TakeFromHold();
  void SendShort();

  PanelModel& model_;
  std::function<void(const TStates&)> post_;
  QTableWidget* ports_ = nullptr;
  QListWidget* queue_ = nullptr;
  QListWidget* lines_ = nullptr;
  QLineEdit* shortFilter_ = nullptr;
  QTableWidget* shorts_ = nullptr;
  QListWidget* accLines_ = nullptr;
  QLineEdit* dialField_ = nullptr;
  QSpinBox* operatorPort_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* clock_ = nullptr;
};

// The users window of DESK_Users: the extensions, captions from the
// agent's language texts.
class UsersWindow : public QWidget {
 public:
  UsersWindow(const PanelModel& model, const std::map<int, std::string>& texts);
};

}  // namespace desk
