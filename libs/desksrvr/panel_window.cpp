/*
 * Builds the operator panel and the users window from a PanelModel and PanelTexts. The constructor
 * lays out the port grid, the queue, the tabbed lists and the command buttons, and registers every
 * caption through Caption so that Retranslate can apply them again. Buttons, function keys and
 * double-clicks only build command records with the Make* helpers and hand them to post_; the
 * model is only read here. Refresh redraws everything from the model, a one-second timer redraws
 * the port grid so the durations advance, and LinkChanged greys the data and disables the commands
 * while the exchange link is down.
 */
#include "panel_window.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "panel_clock.h"

namespace desk {

namespace {
// Data the exchange may no longer hold are drawn in these.
const QColor kStaleBackground(0xee, 0xee, 0xee);
const QColor kStaleText(0x80, 0x80, 0x80);

// Background colour per port state, using the same numbering as StateName; blocked (5) and any
// other code share the grey default.
QColor StateColour(uint8_t state) {
  switch (state) {
    case 0: return QColor(0xe8, 0xf5, 0xe9);   // idle: pale green
    case 1: return QColor(0xff, 0xf3, 0xc4);   // dialling: yellow
    case 2: return QColor(0xbb, 0xde, 0xfb);   // talking: blue
    case 3: return QColor(0xe1, 0xbe, 0xe7);   // on hold: violet
    case 8: return QColor(0xff, 0xcd, 0xd2);   // ringing: red
    default: return QColor(0xe0, 0xe0, 0xe0);
  }
}

// Formats elapsed milliseconds as minutes:seconds, e.g. 125000 gives 125 s and so "2:05"; minutes
// are not wrapped into hours, and a negative span shows "0:00".
QString Duration(int64_t ms) {
  const int64_t s = std::max<int64_t>(0, ms / 1000);
  return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Reuses the cell's item instead of replacing it on each redraw and sets the text only when it
// differs; a new item is made read-only so the tables cannot be edited.
void SetCell(QTableWidget* table, int row, int column, const QString& text, const QColor& colour,
             const QColor& textColour = Qt::black) {
  auto* item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, column, item);
  }
  if (item->text() != text) item->setText(text);
  item->setBackground(QBrush(colour));
  item->setForeground(QBrush(textColour));
}
}  // namespace

// The frame's extra width and height come from frameGeometry minus the client size. The client is
// first shrunk so that client plus frame fits the available area, then the frame's corner is
// clamped inside it. For example, with an area 1920 wide and a frame 1000 wide at x 1500, the
// largest x is 1920 - 1000 = 920, so the window moves to 920. The std::max keeps the corner on the
// area's left or top edge when the frame is still larger than the area.
void KeepOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame a window manager adds is known only once the window is shown.
  const QRect frame = window.frameGeometry();
  const int frameWidth = frame.width() - window.width(), frameHeight = frame.height() - window.height();
  window.resize(std::min(window.width(), area.width() - frameWidth),
                std::min(window.height(), area.height() - frameHeight));
  const int width = window.width() + frameWidth, height = window.height() + frameHeight;
  window.move(std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - width)),
              std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height)));
}

// Order matters: every widget, commands_ and queueBox_ included, must exist before the timer first
// fires and before the closing Refresh, which touches them all; KeepOnScreen runs after the
// initial resize so it fits the final size.
PanelWindow::PanelWindow(PanelModel& model, const PanelTexts& texts, std::function<void(const TStates&)> post)
    : model_(model), texts_(texts), post_(std::move(post)) {
  setObjectName("DeskPanel");
  Caption([this] { setWindowTitle(Text(texts_.Get(DESK_TEXT_PANEL_TITLE))); });
  BuildPortGrid();
  auto* top = new QSplitter(Qt::Horizontal);
  top->addWidget(ports_);
  top->addWidget(BuildQueue());
  top->setStretchFactor(0, 3);
  top->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildStaleNote());
  layout->addWidget(top, 3);
  layout->addWidget(BuildTabs(), 2);
  layout->addWidget(BuildCommands());
  status_ = new QLabel;
  status_->setObjectName("Status");
  layout->addWidget(status_);
  // The timer redraws only the port grid, which is enough to move the duration column on each
  // second.
  clock_ = new QTimer(this);
  clock_->setInterval(1000);
  QObject::connect(clock_, &QTimer::timeout, this, [this] { RefreshPorts(); });
  clock_->start();
  resize(900, 640);
  KeepOnScreen(*this);
  Refresh();
}

// Applies the caption at once and keeps it; the stored lambdas point at widgets this window owns,
// so they remain usable for the window's lifetime.
void PanelWindow::Caption(const std::function<void()>& apply) {
  apply();
  captions_.push_back(apply);
}

// Refresh follows because state names and queue labels are written by the refresh methods from
// texts_, not by any stored caption.
void PanelWindow::Retranslate() {
  for (const auto& apply : captions_) apply();
  Refresh();
}

void PanelWindow::BuildPortGrid() {
  ports_ = new QTableWidget(0, 4);
  ports_->setObjectName("Ports");
  Caption([this] {
    ports_->setHorizontalHeaderLabels({Text(texts_.Get(DESK_TEXT_PORT)), Text(texts_.Get(DESK_TEXT_STATE)),
                                       Text(texts_.Get(DESK_TEXT_CALLER)), Text(texts_.Get(DESK_TEXT_FOR))});
  });
  ports_->verticalHeader()->hide();
  ports_->setSelectionBehavior(QAbstractItemView::SelectRows);
  ports_->setSelectionMode(QAbstractItemView::SingleSelection);
  ports_->horizontalHeader()->setStretchLastSection(true);
}

QWidget* PanelWindow::BuildQueue() {
  queueBox_ = new QGroupBox;
  Caption([this] { queueBox_->setTitle(Text(texts_.Get(DESK_TEXT_QUEUE))); });
  queue_ = new QListWidget;
  queue_->setObjectName("Queue");
  auto* next = new QPushButton;
  next->setObjectName("TakeNext");
  Caption([this, next] { next->setText(Text(texts_.Get(DESK_TEXT_TAKE_NEXT))); });
  auto* selected = new QPushButton;
  selected->setObjectName("TakeThis");
  Caption([this, selected] { selected->setText(Text(texts_.Get(DESK_TEXT_TAKE_THIS))); });
  // Both buttons and a double-click on a queue entry post a take-call command; while the link is
  // down the whole group box is disabled, so they cannot fire.
  QObject::connect(next, &QPushButton::clicked, this, [this] { TakeNext(); });
  QObject::connect(selected, &QPushButton::clicked, this, [this] { TakeSelected(); });
  QObject::connect(queue_, &QListWidget::itemDoubleClicked, this, [this] { TakeSelected(); });
  auto* layout = new QVBoxLayout(queueBox_);
  layout->addWidget(queue_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(next);
  buttons->addWidget(selected);
  layout->addLayout(buttons);
  return queueBox_;
}

QWidget* PanelWindow::BuildTabs() {
  auto* tabs = new QTabWidget;
  lines_ = new QListWidget;
  lines_->setObjectName("Extensions");
  // Double-clicking an extension dials its text exactly as listed.
  QObject::connect(lines_, &QListWidget::itemDoubleClicked, this,
                   [this](QListWidgetItem* item) { Dial(item->text().toStdString()); });
  auto* shortsPage = new QWidget;
  shortFilter_ = new QLineEdit;
  shortFilter_->setObjectName("ShortFilter");
  Caption([this] { shortFilter_->setPlaceholderText(Text(texts_.Get(DESK_TEXT_SEARCH))); });
  shorts_ = new QTableWidget(0, 2);
  shorts_->setObjectName("Shorts");
  Caption([this] {
    shorts_->setHorizontalHeaderLabels({Text(texts_.Get(DESK_TEXT_NAME)), Text(texts_.Get(DESK_TEXT_NUMBER))});
  });
  shorts_->verticalHeader()->hide();
  shorts_->setSelectionBehavior(QAbstractItemView::SelectRows);
  shorts_->horizontalHeader()->setStretchLastSection(true);
  QObject::connect(shortFilter_, &QLineEdit::textChanged, this, [this] { RefreshShorts(); });
  // The number comes from column 1 of the clicked row of the filtered table, so it is correct
  // whatever filter is active.
  QObject::connect(shorts_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    Dial(shorts_->item(row, 1)->text().toStdString());
  });
  auto* shortsLayout = new QVBoxLayout(shortsPage);
  shortsLayout->addWidget(shortFilter_);
  shortsLayout->addWidget(shorts_);
  accLines_ = new QListWidget;
  accLines_->setObjectName("Billing");
  tabs->addTab(shortsPage, QString());
  tabs->addTab(lines_, QString());
  tabs->addTab(accLines_, QString());
  Caption([this, tabs] {
    tabs->setTabText(0, Text(texts_.Get(DESK_TEXT_SHORTS)));
    tabs->setTabText(1, Text(texts_.Get(DESK_TEXT_EXTENSIONS)));
    tabs->setTabText(2, Text(texts_.Get(DESK_TEXT_BILLING)));
  });
  return tabs;
}

QWidget* PanelWindow::BuildCommands() {
  commands_ = new QGroupBox;
  Caption([this] { commands_->setTitle(Text(texts_.Get(DESK_TEXT_COMMANDS))); });
  auto* rows = new QVBoxLayout(commands_);
  auto* dialRow = new QHBoxLayout;
  auto* layout = new QHBoxLayout;
  rows->addLayout(dialRow);
  rows->addLayout(layout);
  auto* portLabel = new QLabel;
  Caption([this, portLabel] { portLabel->setText(Text(texts_.Get(DESK_TEXT_OPERATOR_PORT))); });
  dialRow->addWidget(portLabel);
  operatorPort_ = new QSpinBox;
  operatorPort_->setObjectName("OperatorPort");
  // The spin box value is the operator's port index written into every command record.
  operatorPort_->setRange(0, 255);
  dialRow->addWidget(operatorPort_);
  dialField_ = new QLineEdit;
  dialField_->setObjectName("DialField");
  Caption([this] { dialField_->setPlaceholderText(Text(texts_.Get(DESK_TEXT_NUMBER))); });
  dialField_->setMaxLength(48);
  QObject::connect(dialField_, &QLineEdit::returnPressed, this, [this] {
    Dial(dialField_->text().toStdString());
  });
  struct Button {
    const char* Name;
    TDeskTextNumber Caption;
    const char* Key;
    std::function<void()> Action;
  };
  const Button buttons[] = {
      {"Speaker", DESK_TEXT_SPEAKER, "F2", [this] { post_(MakeCommand(0, OperatorPort())); }},
      {"Mic", DESK_TEXT_MIC, "F3", [this] { post_(MakeCommand(1, OperatorPort())); }},
      {"VolumeUp", DESK_TEXT_VOLUME_UP, "F4", [this] { post_(MakeCommand(2, OperatorPort())); }},
      {"VolumeDown", DESK_TEXT_VOLUME_DOWN, "F5", [this] { post_(MakeCommand(3, OperatorPort())); }},
      {"Dial", DESK_TEXT_DIAL, "F6", [this] { Dial(dialField_->text().toStdString()); }},
      {"TakeQueue", DESK_TEXT_TAKE_QUEUE, "F7", [this] { TakeNext(); }},
      {"Short", DESK_TEXT_SHORT, "F8", [this] { SendShort(); }},
      {"Transfer", DESK_TEXT_TRANSFER, "F9", [this] { post_(MakeCommand(7, OperatorPort())); }},
      {"FromHold", DESK_TEXT_FROM_HOLD, "F10", [this] { TakeFromHold(); }},
      {"Park", DESK_TEXT_PARK, "F11", [this] { post_(MakeCommand(9, OperatorPort())); }},
  };
  for (const auto& b : buttons) {
    // The Dial button sits in the upper row with the number field inserted just before it, so that
    // row reads port, number, Dial; every other button goes to the lower row.
    const bool dial = std::string(b.Name) == "Dial";
    if (dial) dialRow->addWidget(dialField_, 1);
    auto* button = new QPushButton;
    button->setObjectName(b.Name);
    Caption([this, button, caption = b.Caption] { button->setText(Text(texts_.Get(caption))); });
    button->setToolTip(b.Key);
    // Each action is reachable both by button and by its function key; the button is disabled
    // along with its group while the link is down, and the key is held back by the check in
    // AddShortcut.
    QObject::connect(button, &QPushButton::clicked, this, b.Action);
    (dial ? dialRow : layout)->addWidget(button);
    AddShortcut(QKeySequence(b.Key), b.Action);
  }
  return commands_;
}

QLabel* PanelWindow::BuildStaleNote() {
  stale_ = new QLabel;
  stale_->setObjectName("Stale");
  stale_->setStyleSheet("QLabel { background: #fff3c4; color: #8a4b00; font-weight: bold; padding: 4px; }");
  stale_->hide();
  return stale_;
}

// Shortcuts belong to the window, not to the disabled group box, so without the LinkUp check the
// function keys would still send commands during a link failure.
void PanelWindow::AddShortcut(const QKeySequence& keys, const std::function<void()>& action) {
  auto* shortcut = new QShortcut(keys, this);
  // Commands go nowhere while the link is down.
  QObject::connect(shortcut, &QShortcut::activated, this, [this, action] {
    if (model_.LinkUp()) action();
  });
}

int PanelWindow::OperatorPort() const { return operatorPort_->value(); }

// A table row equals the model's port index because RefreshPorts writes row i from Ports()[i]; -1
// means no row is selected.
int PanelWindow::SelectedPortIndex() const {
  const auto rows = ports_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// An empty number or a down link sends nothing; the status line only reports that the dial command
// was handed on.
void PanelWindow::Dial(const std::string& number) {
  if (number.empty() || !model_.LinkUp()) return;
  post_(MakeDial(OperatorPort(), number));
  status_->setText(Text(texts_.Get(DESK_TEXT_DIALLING) + " " + number));
}

void PanelWindow::TakeNext() {
  if (model_.Queue().empty()) return;
  // Code 5 with index 0 takes the head of the queue.
  post_(MakeIndexed(5, OperatorPort(), 0));
}

void PanelWindow::TakeSelected() {
  const int row = queue_->currentRow();
  if (row < 0 || !model_.LinkUp()) return;
  // The list row is the call's position in the model's queue, because RefreshQueue adds one item
  // per entry in order.
  post_(MakeIndexed(5, OperatorPort(), row));
}

// Code 8 with a port index; when no row is selected and no port has state 3 (on hold), nothing is
// sent.
void PanelWindow::TakeFromHold() {
  // The selected port, else the first one on hold.
  int index = SelectedPortIndex();
  for (size_t i = 0; index < 0 && i < model_.Ports().size(); ++i)
    if (model_.Ports()[i].State == 3) index = static_cast<int>(i);
  if (index >= 0) post_(MakeIndexed(8, OperatorPort(), index));
}

// Looks the selected number up in the model to obtain the full entry with its Raw bytes; if
// several entries share that number the first one is sent, and if none matches nothing is.
void PanelWindow::SendShort() {
  const int row = shorts_->currentRow();
  if (row < 0) return;
  const std::string number = shorts_->item(row, 1)->text().toStdString();
  for (const auto& entry : model_.Shorts())
    if (entry.Number == number) return post_(MakeShort(OperatorPort(), entry));
}

// Converts the library's clock to the wall clock: the current time moved back by how long ago the
// last data came, e.g. data 90000 ms before NowMs gives a time 1 min 30 s earlier. It is computed
// only when the link fails; once the link is up again the note is hidden.
void PanelWindow::LinkChanged() {
  if (!model_.LinkUp())
    lastData_ = QTime::currentTime().addMSecs(static_cast<int>(model_.LastDataMs() - NowMs()));
  Refresh();
}

void PanelWindow::Refresh() {
  RefreshStaleNote();
  RefreshPorts();
  RefreshQueue();
  RefreshShorts();
  RefreshLists();
}

void PanelWindow::RefreshStaleNote() {
  const bool live = model_.LinkUp();
  stale_->setVisible(!live);
  if (!live) stale_->setText(Text(texts_.Get(DESK_TEXT_NO_DATA_SINCE)) + " " + lastData_.toString("HH:mm:ss"));
  // While the link is down the command and queue groups are disabled, so their buttons send
  // nothing.
  commands_->setEnabled(live);
  queueBox_->setEnabled(live);
}

void PanelWindow::RefreshPorts() {
  const auto& ports = model_.Ports();
  const bool live = model_.LinkUp();
  // While the link is down durations count only to the moment of failure, so they stop advancing.
  const int64_t until = model_.DurationsUntil(NowMs());
  ports_->setRowCount(static_cast<int>(ports.size()));
  for (int i = 0; i < static_cast<int>(ports.size()); ++i) {
    const PortRow& row = ports[i];
    // During a link failure every row is drawn grey, whatever its state, because the states may no
    // longer hold.
    const QColor colour = live ? StateColour(row.State) : kStaleBackground;
    const QColor text = live ? QColor(Qt::black) : kStaleText;
    SetCell(ports_, i, 0, QString::number(row.Number), colour, text);
    SetCell(ports_, i, 1, Text(texts_.StateName(row.State)), colour, text);
    SetCell(ports_, i, 2, Text(row.Caller), colour, text);
    // Idle ports show no duration.
    SetCell(ports_, i, 3, row.State == 0 ? QString() : Duration(until - row.SinceMs), colour, text);
  }
}

// The list is rebuilt from the model each time; the selection is restored by position, so when a
// call above it leaves, the same row now marks a different call.
void PanelWindow::RefreshQueue() {
  const int current = queue_->currentRow();
  queue_->clear();
  for (const auto& call : model_.Queue()) {
    const int index = model_.IndexOfPort(call.Port);
    // Each entry reads "Port N", followed by the caller from that port's row when one is known, or
    // by a bracketed "Caller" marker when the queue flags a caller but no text is available.
    std::string text = texts_.Get(DESK_TEXT_PORT) + " " + std::to_string(call.Port);
    if (index >= 0 && !model_.Ports()[index].Caller.empty())
      text += "  " + model_.Ports()[index].Caller;
    else if (call.HasCaller)
      text += "  (" + texts_.Get(DESK_TEXT_CALLER) + ")";
    queue_->addItem(Text(text));
  }
  if (current >= 0 && current < queue_->count()) queue_->setCurrentRow(current);
}

void PanelWindow::RefreshShorts() {
  const QString filter = shortFilter_->text();
  shorts_->setRowCount(0);
  for (const auto& entry : model_.Shorts()) {
    const QString name = Text(entry.Name), number = Text(entry.Number);
    // The name is matched without regard to case, the number as a plain substring; an empty filter
    // shows every entry.
    if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive) && !number.contains(filter))
      continue;
    const int row = shorts_->rowCount();
    shorts_->insertRow(row);
    SetCell(shorts_, row, 0, name, Qt::white);
    SetCell(shorts_, row, 1, number, Qt::white);
  }
}

void PanelWindow::RefreshLists() {
  lines_->clear();
  for (const auto& line : model_.Lines()) lines_->addItem(Text(line));
  accLines_->clear();
  for (const auto& line : model_.AccLines()) accLines_->addItem(Text(line));
}

// The window is filled once from the model at construction and is not refreshed afterwards.
UsersWindow::UsersWindow(const PanelModel& model, const PanelTexts& texts) {
  setObjectName("DeskUsers");
  setWindowTitle(Text(texts.Get(DESK_TEXT_USERS_TITLE)));
  // The exchange tells no port's extension number: the mailboxes and the
  // ports are two lists side by side.
  auto* mailboxes = new QTableWidget(static_cast<int>(model.Lines().size()), 1);
  mailboxes->setObjectName("Mailboxes");
  mailboxes->setHorizontalHeaderLabels({Text(texts.Get(DESK_TEXT_MAILBOXES))});
  for (int i = 0; i < static_cast<int>(model.Lines().size()); ++i)
    SetCell(mailboxes, i, 0, Text(model.Lines()[i]), Qt::white);
  auto* ports = new QTableWidget(static_cast<int>(model.Ports().size()), 2);
  ports->setObjectName("PortStates");
  ports->setHorizontalHeaderLabels({Text(texts.Get(DESK_TEXT_PORT)), Text(texts.Get(DESK_TEXT_PORT_STATES))});
  for (int i = 0; i < static_cast<int>(model.Ports().size()); ++i) {
    const PortRow& port = model.Ports()[i];
    const QColor colour = model.LinkUp() ? StateColour(port.State) : kStaleBackground;
    SetCell(ports, i, 0, QString::number(port.Number), colour);
    SetCell(ports, i, 1, Text(texts.StateName(port.State)), colour);
  }
  auto* layout = new QHBoxLayout(this);
  for (QTableWidget* table : {mailboxes, ports}) {
    table->verticalHeader()->hide();
    // Headers in full, whatever the language.
    table->resizeColumnsToContents();
    // The minimum width is the columns sized to their contents plus both frame edges and a
    // vertical scrollbar, so the headers stay whole even when a scrollbar appears.
    int needed = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < table->columnCount(); ++column) needed += table->columnWidth(column);
    table->setMinimumWidth(needed);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
  }
  // The port table gets twice the stretch of the mailbox table.
  layout->setStretch(1, 2);
}

}  // namespace desk
