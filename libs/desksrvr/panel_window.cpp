#include "panel_window.h"

#include <QBrush>
#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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

QString Duration(int64_t ms) {
  const int64_t s = std::max<int64_t>(0, ms / 1000);
  return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

void SetCell(QTableWidget* table, int row, int column, const QString& text, const QColor& colour) {
  auto* item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, column, item);
  }
  if (item->text() != text) item->setText(text);
  item->setBackground(QBrush(colour));
}
}  // namespace

PanelWindow::PanelWindow(PanelModel& model, std::function<void(const TStates&)> post)
    : model_(model), post_(std::move(post)) {
  setWindowTitle("Vesta DESK - operator panel");
  setObjectName("DeskPanel");
  BuildPortGrid();
  auto* top = new QSplitter(Qt::Horizontal);
  top->addWidget(ports_);
  top->addWidget(BuildQueue());
  top->setStretchFactor(0, 3);
  top->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top, 3);
  layout->addWidget(BuildTabs(), 2);
  layout->addWidget(BuildCommands());
  status_ = new QLabel;
  status_->setObjectName("Status");
  layout->addWidget(status_);
  clock_ = new QTimer(this);
  clock_->setInterval(1000);
  QObject::connect(clock_, &QTimer::timeout, this, [this] { RefreshPorts(); });
  clock_->start();
  resize(900, 640);
  Refresh();
}

void PanelWindow::BuildPortGrid() {
  ports_ = new QTableWidget(0, 4);
  ports_->setObjectName("Ports");
  ports_->setHorizontalHeaderLabels({"Port", "State", "Caller", "For"});
  ports_->verticalHeader()->hide();
  ports_->setSelectionBehavior(QAbstractItemView::SelectRows);
  ports_->setSelectionMode(QAbstractItemView::SingleSelection);
  ports_->horizontalHeader()->setStretchLastSection(true);
}

QWidget* PanelWindow::BuildQueue() {
  auto* box = new QGroupBox("Call queue");
  queue_ = new QListWidget;
  queue_->setObjectName("Queue");
  auto* next = new QPushButton("Take the &next call");
  next->setObjectName("TakeNext");
  auto* selected = new QPushButton("Take &this call");
  selected->setObjectName("TakeThis");
  QObject::connect(next, &QPushButton::clicked, this, [this] { TakeNext(); });
  QObject::connect(selected, &QPushButton::clicked, this, [this] { TakeSelected(); });
  QObject::connect(queue_, &QListWidget::itemDoubleClicked, this, [this] { TakeSelected(); });
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(queue_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(next);
  buttons->addWidget(selected);
  layout->addLayout(buttons);
  return box;
}

QWidget* PanelWindow::BuildTabs() {
  auto* tabs = new QTabWidget;
  lines_ = new QListWidget;
  lines_->setObjectName("Extensions");
  QObject::connect(lines_, &QListWidget::itemDoubleClicked, this,
                   [this](QListWidgetItem* item) { Dial(item->text().toStdString()); });
  auto* shortsPage = new QWidget;
  shortFilter_ = new QLineEdit;
  shortFilter_->setObjectName("ShortFilter");
  shortFilter_->setPlaceholderText("Search short numbers");
  shorts_ = new QTableWidget(0, 2);
  shorts_->setObjectName("Shorts");
  shorts_->setHorizontalHeaderLabels({"Name", "Number"});
  shorts_->verticalHeader()->hide();
  shorts_->setSelectionBehavior(QAbstractItemView::SelectRows);
  shorts_->horizontalHeader()->setStretchLastSection(true);
  QObject::connect(shortFilter_, &QLineEdit::textChanged, this, [this] { RefreshShorts(); });
  QObject::connect(shorts_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    Dial(shorts_->item(row, 1)->text().toStdString());
  });
  auto* shortsLayout = new QVBoxLayout(shortsPage);
  shortsLayout->addWidget(shortFilter_);
  shortsLayout->addWidget(shorts_);
  accLines_ = new QListWidget;
  accLines_->setObjectName("Billing");
  tabs->addTab(shortsPage, "Short numbers");
  tabs->addTab(lines_, "Extensions");
  tabs->addTab(accLines_, "Billing");
  return tabs;
}

QWidget* PanelWindow::BuildCommands() {
  auto* box = new QGroupBox("Commands");
  auto* rows = new QVBoxLayout(box);
  auto* dialRow = new QHBoxLayout;
  auto* layout = new QHBoxLayout;
  rows->addLayout(dialRow);
  rows->addLayout(layout);
  dialRow->addWidget(new QLabel("Operator port"));
  operatorPort_ = new QSpinBox;
  operatorPort_->setObjectName("OperatorPort");
  operatorPort_->setRange(0, 255);
  dialRow->addWidget(operatorPort_);
  dialField_ = new QLineEdit;
  dialField_->setObjectName("DialField");
  dialField_->setPlaceholderText("Number to dial");
  dialField_->setMaxLength(48);
  QObject::connect(dialField_, &QLineEdit::returnPressed, this, [this] {
    Dial(dialField_->text().toStdString());
  });
  struct Button {
    const char* Name;
    const char* Caption;
    const char* Key;
    std::function<void()> Action;
  };
  const Button buttons[] = {
      {"Speaker", "&Speaker", "F2", [this] { post_(MakeCommand(0, OperatorPort())); }},
      {"Mic", "&Mic", "F3", [this] { post_(MakeCommand(1, OperatorPort())); }},
      {"VolumeUp", "Vol &+", "F4", [this] { post_(MakeCommand(2, OperatorPort())); }},
      {"VolumeDown", "Vol &-", "F5", [this] { post_(MakeCommand(3, OperatorPort())); }},
      {"Dial", "&Dial", "F6", [this] { Dial(dialField_->text().toStdString()); }},
      {"TakeQueue", "&Queue", "F7", [this] { TakeNext(); }},
      {"Short", "S&hort", "F8", [this] { SendShort(); }},
      {"Transfer", "T&ransfer", "F9", [this] { post_(MakeCommand(7, OperatorPort())); }},
      {"FromHold", "From h&old", "F10", [this] { TakeFromHold(); }},
      {"Park", "&Park", "F11", [this] { post_(MakeCommand(9, OperatorPort())); }},
  };
  for (const auto& b : buttons) {
    const bool dial = std::string(b.Name) == "Dial";
    if (dial) dialRow->addWidget(dialField_, 1);
    auto* button = new QPushButton(b.Caption);
    button->setObjectName(b.Name);
    button->setToolTip(b.Key);
    QObject::connect(button, &QPushButton::clicked, this, b.Action);
    (dial ? dialRow : layout)->addWidget(button);
    AddShortcut(QKeySequence(b.Key), b.Action);
  }
  return box;
}

void PanelWindow::AddShortcut(const QKeySequence& keys, const std::function<void()>& action) {
  auto* shortcut = new QShortcut(keys, this);
  QObject::connect(shortcut, &QShortcut::activated, this, action);
}

int PanelWindow::OperatorPort() const { return operatorPort_->value(); }

int PanelWindow::SelectedPortIndex() const {
  const auto rows = ports_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void PanelWindow::Dial(const std::string& number) {
  if (number.empty()) return;
  post_(MakeDial(OperatorPort(), number));
  status_->setText(Text("Dialling " + number));
}

void PanelWindow::TakeNext() {
  if (model_.Queue().empty()) return;
  post_(MakeIndexed(5, OperatorPort(), 0));
}

void PanelWindow::TakeSelected() {
  const int row = queue_->currentRow();
  if (row < 0) return;
  post_(MakeIndexed(5, OperatorPort(), row));
}

void PanelWindow::TakeFromHold() {
  // The selected port, else the first one on hold.
  int index = SelectedPortIndex();
  for (size_t i = 0; index < 0 && i < model_.Ports().size(); ++i)
    if (model_.Ports()[i].State == 3) index = static_cast<int>(i);
  if (index >= 0) post_(MakeIndexed(8, OperatorPort(), index));
}

void PanelWindow::SendShort() {
  const int row = shorts_->currentRow();
  if (row < 0) return;
  const std::string number = shorts_->item(row, 1)->text().toStdString();
  for (const auto& entry : model_.Shorts())
    if (entry.Number == number) return post_(MakeShort(OperatorPort(), entry));
}

void PanelWindow::Refresh() {
  RefreshPorts();
  RefreshQueue();
  RefreshShorts();
  RefreshLists();
}

void PanelWindow::RefreshPorts() {
  const auto& ports = model_.Ports();
  const int64_t now = NowMs();
  ports_->setRowCount(static_cast<int>(ports.size()));
  for (int i = 0; i < static_cast<int>(ports.size()); ++i) {
    const PortRow& row = ports[i];
    const QColor colour = StateColour(row.State);
    SetCell(ports_, i, 0, QString::number(row.Number), colour);
    SetCell(ports_, i, 1, Text(StateName(row.State)), colour);
    SetCell(ports_, i, 2, Text(row.Caller), colour);
    SetCell(ports_, i, 3, row.State == 0 ? QString() : Duration(now - row.SinceMs), colour);
  }
}

void PanelWindow::RefreshQueue() {
  const int current = queue_->currentRow();
  queue_->clear();
  for (const auto& call : model_.Queue()) {
    const int index = model_.IndexOfPort(call.Port);
    std::string text = "Port " + std::to_string(call.Port);
    if (index >= 0 && !model_.Ports()[index].Caller.empty())
      text += "  " + model_.Ports()[index].Caller;
    else if (call.HasCaller)
      text += "  (caller data)";
    queue_->addItem(Text(text));
  }
  if (current >= 0 && current < queue_->count()) queue_->setCurrentRow(current);
}

void PanelWindow::RefreshShorts() {
  const QString filter = shortFilter_->text();
  shorts_->setRowCount(0);
  for (const auto& entry : model_.Shorts()) {
    const QString name = Text(entry.Name), number = Text(entry.Number);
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

UsersWindow::UsersWindow(const PanelModel& model, const std::map<int, std::string>& texts) {
  auto caption = [&texts](int number, const char* fallback) {
    auto it = texts.find(number);
    return Text(it != texts.end() && !it->second.empty() ? it->second : fallback);
  };
  setObjectName("DeskUsers");
  setWindowTitle(caption(1018, "Call control"));
  auto* table = new QTableWidget(static_cast<int>(model.Lines().size()), 2);
  table->setObjectName("Users");
  table->setHorizontalHeaderLabels({caption(2014, "Mailbox numbers"), caption(102, "Port states")});
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  for (int i = 0; i < static_cast<int>(model.Lines().size()); ++i) {
    const std::string& number = model.Lines()[i];
    std::string state;
    // An extension whose number is a port number shows that port's state.
    for (const auto& port : model.Ports())
      if (std::to_string(port.Number) == number) state = StateName(port.State);
    SetCell(table, i, 0, Text(number), Qt::white);
    SetCell(table, i, 1, Text(state), Qt::white);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table);
}

}  // namespace desk
