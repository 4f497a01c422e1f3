#pragma once
// The operator panel: ports, queue, extensions, short numbers, billing
// lines and the command buttons. Lives on the agent's main thread.
#include <QTime>
#include <QWidget>
#include <functional>
#include <vector>

#include "panel_model.h"
#include "panel_texts.h"

class QGroupBox;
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
  PanelWindow(PanelModel& model, const PanelTexts& texts, std::function<void(const TStates&)> post);

  // Redraws from the model.
  void Refresh();
  // Every caption again, after the agent handed other texts.
  void Retranslate();
  // After the model's link changed: the data shown as stale or live.
  void LinkChanged();

 private:
  void BuildPortGrid();
  QWidget* BuildQueue();
  QWidget* BuildTabs();
  QWidget* BuildCommands();
  QLabel* BuildStaleNote();
  // Sets the caption now and whenever the texts change.
  void Caption(const std::function<void()>& apply);
  void AddShortcut(const QKeySequence& keys, const std::function<void()>& action);
  void RefreshPorts();
  void RefreshQueue();
  void RefreshShorts();
  void RefreshLists();
  void RefreshStaleNote();
  int OperatorPort() const;
  int SelectedPortIndex() const;
  void Dial(const std::string& number);
  void TakeNext();
  void TakeSelected();
  void TakeFromHold();
  void SendShort();

  PanelModel& model_;
  const PanelTexts& texts_;
  std::function<void(const TStates&)> post_;
  std::vector<std::function<void()>> captions_;
  QTableWidget* ports_ = nullptr;
  QListWidget* queue_ = nullptr;
  QListWidget* lines_ = nullptr;
  QLineEdit* shortFilter_ = nullptr;
  QTableWidget* shorts_ = nullptr;
  QListWidget* accLines_ = nullptr;
  QLineEdit* dialField_ = nullptr;
  QSpinBox* operatorPort_ = nullptr;
  QGroupBox* queueBox_ = nullptr;
  QGroupBox* commands_ = nullptr;
  QLabel* stale_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* clock_ = nullptr;
  // The wall-clock time of the exchange's last data, once the link failed.
  QTime lastData_;
};

// The users window of DESK_Users: the extensions and the ports' states,
// captions from the agent's language texts.
class UsersWindow : public QWidget {
 public:
  UsersWindow(const PanelModel& model, const PanelTexts& texts);
};

// Moves and shrinks a top-level window into the available area of the
// screen it is on (the primary one when it is on none).
void KeepOnScreen(QWidget& window);

}  // namespace desk
