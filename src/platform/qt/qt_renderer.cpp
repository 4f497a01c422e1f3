/*
 * Turns a form's component tree into Qt widgets and keeps the two in step both ways. WidgetTree
 * builds a widget for each component class it knows, placed at the component's bounds, and a View
 * that becomes the component's observer, so changes to the model reach the widget. Qt signals
 * carry the user's input back into the component. QtRenderer keeps a FormWindow for each non-modal
 * form and shows or hides it as the form's visibility changes. A modal form runs as a FormDialog
 * in a nested loop that ends once the form sets a modal result and agrees to close. Widgets and
 * handlers hold components by reference, so a component has to outlive the widgets that can still
 * signal it.
 */
#include "platform/qt/qt_renderer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QFileSystemModel>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include "platform/core/backend.h"
#include "platform/components/controls.h"
#include "platform/components/dialog_controls.h"
#include "platform/components/file_controls.h"
#include "platform/components/form.h"
#include "platform/components/menus.h"
#include "platform/components/page_control.h"
#include "platform/qt/screen_fit.h"

namespace {

// Delphi captions mark the access key with '&', as Qt does.
QString Caption(const TComponent& c) { return QString::fromStdString(c.Caption()); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Keeps one widget (or menu action) in step with its component: the
// common properties here, the rest through the control's own apply step.
class View : public IComponentObserver {
 public:
  using Apply = std::function<void(TChange change, int index)>;
  // The component has one Observer slot, and taking it displaces whatever observer was there. The
  // widget may be null (menu items, tabs, the status bar); then only the apply step runs.
  View(TComponent& component, QWidget* widget, Apply apply)
      : component_(&component), widget_(widget), apply_(std::move(apply)) {
    component_->Observer = this;
  }
  // The slot is cleared only while it is still this view's and the component still exists, so a
  // later observer is kept and a destroyed component is not touched.
  ~View() override {
    if (component_ && component_->Observer == this) component_->Observer = nullptr;
  }
  // A window may outlive its form (the main form goes before the backend).
  void ComponentDestroyed(TComponent&) override { component_ = nullptr; }
  // The view applies visibility, enablement and bounds to the widget, and the apply step sees
  // every change, these three included. A bounds change is taken to come from a TControl.
  void ComponentChanged(TComponent& c, TChange change, int index) override {
    if (widget_) {
      if (change == TChange::Visible) widget_->setVisible(c.Visible());
      if (change == TChange::Enabled) widget_->setEnabled(c.Enabled());
      if (change == TChange::Bounds) {
        auto& control = static_cast<TControl&>(c);
        widget_->setGeometry(control.Left, control.Top, control.Width, control.Height);
      }
    }
    if (apply_) apply_(change, index);
  }

 private:
  TComponent* component_;
  QWidget* widget_;
  Apply apply_;
};

class DoubleClickLabel : public QLabel {
 public:
  DoubleClickLabel(const QString& text, QWidget* parent, TLabel& label)
      : QLabel(text, parent), label_(label) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent*) override { label_.DblClick(); }

 private:
  TLabel& label_;
};

// The class library's 0x00BBGGRR as a style sheet colour.
QString StyleColor(int color) {
  // Colour 0x00336699 gives red 0x99, green 0x66 and blue 0x33, written as "#996633". Each part is
  // padded to two hex digits.
  return QString("#%1%2%3")
      .arg(color & 0xFF, 2, 16, QChar('0'))
      .arg((color >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((color >> 16) & 0xFF, 2, 16, QChar('0'));
}

// An added item is appended at the end with the model's text at its index. A deleted row is taken
// out and freed, and an index outside the list makes takeItem return null, which delete ignores.
// An index of -1 clears the selection; any other index is made current and scrolled into view.
void ApplyListBox(TListBox& box, QListWidget& list, TChange change, int index) {
  switch (change) {
    case TChange::ItemAdded: list.addItem(Q(box.Item(index))); break;
    case TChange::ItemDeleted: delete list.takeItem(index); break;
    case TChange::ItemsCleared: list.clear(); break;
    case TChange::ItemIndex:
      if (index < 0) {
        list.clearSelection();
      } else {
        list.setCurrentRow(index);
        list.scrollToItem(list.item(index));
      }
      break;
    default: break;
  }
}

void ApplyMenuItem(TMenuItem& item, QAction& action) {
  // A separator has no text: some styles draw a separator's text as a heading.
  if (!action.isSeparator()) action.setText(Caption(item));
  action.setVisible(item.Visible());
  action.setEnabled(item.Enabled());
  // A box only where the item is ticked, as the class library draws it.
  action.setCheckable(item.Checked());
  action.setChecked(item.Checked());
}

}  // namespace

// Builds widgets for a tree of components and keeps them in step.
class WidgetTree {
 public:
  WidgetTree() = default;
  ~WidgetTree() { views_.clear(); }

  void BuildChildren(TComponent& parent, QWidget* client) {
    for (const auto& child : parent.Children()) Build(*child, client);
  }

  void BuildItems(TComponent& parent, QMenu* menu) {
    for (const auto& child : parent.Children()) {
      auto& item = static_cast<TMenuItem&>(*child);
      QAction* action;
      // An item with children becomes a submenu, whose own action then carries the item's state. A
      // caption of "-" becomes a separator. Every other item is an action that clicks the item.
      if (item.Count() > 0) {
        QMenu* sub = menu->addMenu(Caption(item));
        BuildItems(item, sub);
        action = sub->menuAction();
      } else if (item.Caption() == "-") {
        action = menu->addSeparator();
      } else {
        action = menu->addAction(Caption(item));
        // Qt flips a checkable action's tick before triggered is emitted. Setting the tick back to
        // the model's state leaves the change to Click, which reaches the action again through the
        // Watch below.
        QObject::connect(action, &QAction::triggered, [&item, action] {
          action->setChecked(item.Checked());
          item.Click();
        });
      }
      if (!item.ShortCut.empty()) action->setShortcut(QKeySequence(Q(item.ShortCut)));
      ApplyMenuItem(item, *action);
      if (item.Default) {
        QFont f = action->font();
        f.setBold(true);
        action->setFont(f);
      }
      // Every item gets a view without a widget, submenus and separators included, so later
      // changes to caption, visibility or tick go through ApplyMenuItem.
      Watch(item, nullptr, [&item, action](TChange, int) { ApplyMenuItem(item, *action); });
    }
  }

 private:
  void Watch(TComponent& c, QWidget* widget, View::Apply apply) {
    views_.push_back(std::make_unique<View>(c, widget, std::move(apply)));
  }

  void Build(TComponent& c, QWidget* client) {
    // An unknown class gets no widget, and its children are not built either.
    const std::string& cls = c.ClassName();
    if (cls == "TListBox") BuildListBox(static_cast<TListBox&>(c), client);
    else if (cls == "TButton" || cls == "TBitBtn") BuildButton(static_cast<TButton&>(c), client);
    else if (cls == "TLabel") BuildLabel(static_cast<TLabel&>(c), client);
    else if (cls == "TCheckBox") BuildCheckBox(static_cast<TCheckBox&>(c), client);
    else if (cls == "TEdit") BuildEdit(static_cast<TEdit&>(c), client);
    else if (cls == "TComboBox") BuildComboBox(static_cast<TComboBox&>(c), client);
    else if (cls == "TMemo") BuildMemo(static_cast<TMemo&>(c), client);
    else if (cls == "TGroupBox") BuildGroupBox(static_cast<TGroupBox&>(c), client);
    else if (cls == "TPanel") BuildPanel(static_cast<TPanel&>(c), client);
    else if (cls == "TPageControl") BuildPageControl(static_cast<TPageControl&>(c), client);
    else if (cls == "TRadioGroup") BuildRadioGroup(static_cast<TRadioGroup&>(c), client);
    else if (cls == "TImage") BuildImage(static_cast<TImage&>(c), client);
    else if (cls == "TDirectoryListBox") BuildDirectoryList(static_cast<TDirectoryListBox&>(c), client);
    else if (cls == "TDriveComboBox") BuildDriveList(static_cast<TDriveComboBox&>(c), client);
  }

  // A caption longer in another language widens its button around the
  // button's middle rather than being cut.
  static void WidenToCaption(QPushButton& b) {
    // For a caption that needs 90 pixels on a 75-pixel button, missing is 15: the button moves
    // left by 8 and becomes 90 pixels wide.
    const int missing = b.sizeHint().width() - b.width();
    if (missing > 0) b.setGeometry(b.x() - (missing + 1) / 2, b.y(), b.width() + missing, b.height());
  }

  // The bounds are in the parent widget's coordinates. Children of a group box or panel are built
  // inside that widget, so their Left and Top count from its corner.
  static void Place(QWidget* w, TControl& c) {
    w->setGeometry(c.Left, c.Top, c.Width, c.Height);
    w->setVisible(c.Visible());
    w->setEnabled(c.Enabled());
  }

  void BuildListBox(TListBox& box, QWidget* client) {
    auto* list = new QListWidget(client);
    QFont font(Q(box.FontName));
    // The style hint gives a fixed-pitch fallback when FontName is not installed. FontHeight is
    // taken in pixels.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(box.FontHeight);
    list->setFont(font);
    // Every row has the same height, so the view need not measure each line as a long list grows.
    list->setUniformItemSizes(true);
    for (const auto& line : box.Items()) list->addItem(Q(line));
    if (box.ItemIndex() >= 0) list->setCurrentRow(box.ItemIndex());
    // A selection by the user goes back to the model (it stops the log
    // from following its end).
    QObject::connect(list, &QListWidget::currentRowChanged, [&box](int row) {
      // setCurrentRow from ApplyListBox emits this signal too; the comparison keeps that echo out
      // of the model.
      if (row != box.ItemIndex()) box.SetItemIndex(row);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, [&box, list](QListWidgetItem* item) {
      // The row is set before DblClick, so the handler reads the row that was clicked.
      box.SetItemIndex(list->row(item));
      box.DblClick();
    });
    Place(list, box);
    Watch(box, list, [&box, list](TChange change, int index) { ApplyListBox(box, *list, change, index); });
  }

  void BuildButton(TButton& button, QWidget* client) {
    auto* b = new QPushButton(Caption(button), client);
    if (button.ClassName() == "TBitBtn") {
      auto kind = static_cast<TBitBtn&>(button).Kind();
      if (kind == bkOK) b->setIcon(b->style()->standardIcon(QStyle::SP_DialogOkButton));
      if (kind == bkCancel) b->setIcon(b->style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    b->setDefault(button.Default);
    QObject::connect(b, &QPushButton::clicked, [&button] { button.Click(); });
    Place(b, button);
    // The widening compares against the placed width, so it has to come after Place. It runs again
    // on a caption or bounds change, since either can leave the caption too wide.
    WidenToCaption(*b);
    Watch(button, b, [&button, b](TChange change, int) {
      if (change == TChange::Caption) b->setText(Caption(button));
      if (change == TChange::Caption || change == TChange::Bounds) WidenToCaption(*b);
    });
  }

  void BuildLabel(TLabel& label, QWidget* client) {
    auto* l = new DoubleClickLabel(Caption(label), client, label);
    QString style;
    if (label.FontBold) style += "font-weight: bold;";
    if (label.FontColor != clDefault) style += "color: " + StyleColor(label.FontColor) + ";";
    // A style sheet is set only when the label is bold or coloured, so other labels keep the
    // style's own look.
    if (!style.isEmpty()) l->setStyleSheet(style);
    Place(l, label);
    auto fit = [&label, l] {
      l->setText(Caption(label));
      // An AutoSize label is fitted to its text on each caption change; any other label keeps the
      // model's size.
      if (label.AutoSize) l->adjustSize();
    };
    fit();
    Watch(label, l, [fit](TChange change, int) {
      if (change == TChange::Caption) fit();
    });
  }

  void BuildCheckBox(TCheckBox& box, QWidget* client) {
    auto* b = new QCheckBox(Caption(box), client);
    b->setChecked(box.Checked());
    // toggled is emitted both for the user's clicks and for setChecked from the Watch, so the
    // model also hears its own value back.
    QObject::connect(b, &QCheckBox::toggled, [&box](bool on) { box.SetChecked(on); });
    Place(b, box);
    Watch(box, b, [&box, b](TChange change, int) {
      if (change == TChange::Caption) b->setText(Caption(box));
      if (change == TChange::Checked) b->setChecked(box.Checked());
    });
  }

  void BuildEdit(TEdit& edit, QWidget* client) {
    auto* e = new QLineEdit(Q(edit.Text()), client);
    if (edit.MaxLength > 0) e->setMaxLength(edit.MaxLength);
    // Any nonzero PasswordChar hides the text with the platform's echo character, not with that
    // character.
    if (edit.PasswordChar) e->setEchoMode(QLineEdit::Password);
    // textEdited is emitted only for the user's edits and not for setText, so text pushed from the
    // model does not come back to it.
    QObject::connect(e, &QLineEdit::textEdited, [&edit](const QString& t) { edit.SetText(t.toStdString()); });
    Place(e, edit);
    Watch(edit, e, [&edit, e](TChange change, int) {
      // The comparison skips setText when the text already matches, since setText moves the cursor
      // to the end while the user is typing.
      if (change == TChange::Text && e->text() != Q(edit.Text())) e->setText(Q(edit.Text()));
    });
  }

  void BuildComboBox(TComboBox& combo, QWidget* client) {
    auto* c = new QComboBox(client);
    auto fill = [&combo, c] {
      // Signals are blocked while refilling, so clearing and adding items push no index into the
      // model. An ItemIndex of -1 shows no choice.
      QSignalBlocker block(c);
      c->clear();
      for (const auto& item : combo.Items()) c->addItem(Q(item));
      c->setCurrentIndex(combo.ItemIndex());
    };
    fill();
    // This fires for the user's choice and also for the Watch's setCurrentIndex, which passes the
    // model's own index back.
    QObject::connect(c, &QComboBox::currentIndexChanged, [&combo](int i) { combo.SetItemIndex(i); });
    Place(c, combo);
    Watch(combo, c, [&combo, c, fill](TChange change, int) {
      if (change == TChange::Items) fill();
      if (change == TChange::ItemIndex) c->setCurrentIndex(combo.ItemIndex());
    });
  }

  void BuildMemo(TMemo& memo, QWidget* client) {
    auto* m = new QPlainTextEdit(client);
    m->setReadOnly(memo.ReadOnly);
    // On every Lines change the whole text is replaced, which resets the cursor and the scroll
    // position.
    auto fill = [&memo, m] { m->setPlainText(Q(JoinLines(memo.Lines()))); };
    fill();
    Place(m, memo);
    Watch(memo, m, [fill](TChange change, int) {
      if (change == TChange::Lines) fill();
    });
  }

  // {"a", "b", "c"} gives "a\nb\nc", with no line end after the last line.
  static std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
  }

  void BuildGroupBox(TGroupBox& group, QWidget* client) {
    auto* g = new QGroupBox(Caption(group), client);
    Place(g, group);
    BuildChildren(group, g);
    Watch(group, g, [&group, g](TChange change, int) {
      if (change == TChange::Caption) g->setTitle(Caption(group));
    });
  }

  void BuildPanel(TPanel& panel, QWidget* client) {
    auto* f = new QFrame(client);
    // Any other bevel leaves the frame with QFrame's default style.
    if (panel.BevelOuter == bvLowered) f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (panel.BevelOuter == bvRaised) f->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Place(f, panel);
    BuildChildren(panel, f);
    // Without an apply step, only visibility, enablement and bounds follow the model.
    Watch(panel, f, nullptr);
  }

  void BuildPageControl(TPageControl& pages, QWidget* client) {
    auto* tabs = new QTabWidget(client);
    for (int i = 0; i < pages.PageCount(); ++i) {
      TTabSheet& sheet = *pages.Page(i);
      auto* page = new QWidget();
      tabs->addTab(page, Caption(sheet));
      tabs->setTabVisible(i, sheet.TabVisible());
      BuildChildren(sheet, page);
      // Each sheet's view uses the index its tab got here.
      Watch(sheet, nullptr, [&sheet, tabs, i](TChange change, int) {
        if (change == TChange::Caption) tabs->setTabText(i, Caption(sheet));
        if (change == TChange::TabVisible) tabs->setTabVisible(i, sheet.TabVisible());
      });
    }
    auto showActive = [&pages, tabs] {
      if (pages.ActivePage()) tabs->setCurrentIndex(pages.ActivePage()->PageIndex());
    };
    // The signal is connected only after the tabs are added and the active page is shown, so
    // building the control does not change the model's active page.
    showActive();
    // The user's choice of tab goes back to the model.
    QObject::connect(tabs, &QTabWidget::currentChanged, [&pages](int index) {
      if (TTabSheet* page = pages.Page(index); page && page != pages.ActivePage()) pages.SetActivePage(page);
    });
    Place(tabs, pages);
    Watch(pages, tabs, [showActive](TChange change, int) {
      if (change == TChange::ActivePage) showActive();
    });
  }

  void BuildRadioGroup(TRadioGroup& group, QWidget* client) {
    auto* frame = new QGroupBox(Caption(group), client);
    auto* layout = new QVBoxLayout(frame);
    auto* buttons = new QButtonGroup(frame);
    // Button ids are item positions, so the model's ItemIndex is matched by id; with -1, every
    // button is left clear.
    auto check = [&group, buttons] {
      // Exclusive buttons cannot all be cleared: no choice is shown as none.
      buttons->setExclusive(false);
      for (QAbstractButton* b : buttons->buttons()) b->setChecked(buttons->id(b) == group.ItemIndex());
      buttons->setExclusive(true);
    };
    auto fill = [&group, layout, buttons, frame, check] {
      // The old buttons are removed and freed before one is made per item, so three items give ids
      // 0, 1 and 2.
      for (QAbstractButton* b : buttons->buttons()) {
        buttons->removeButton(b);
        delete b;
      }
      for (size_t i = 0; i < group.Items().size(); ++i) {
        auto* b = new QRadioButton(Q(group.Items()[i]), frame);
        buttons->addButton(b, static_cast<int>(i));
        layout->addWidget(b);
      }
      check();
    };
    fill();
    // idClicked is emitted only for the user's clicks, and its id is the item's index.
    QObject::connect(buttons, &QButtonGroup::idClicked, [&group](int id) { group.SetItemIndex(id); });
    Place(frame, group);
    Watch(group, frame, [&group, frame, fill, check](TChange change, int) {
      if (change == TChange::Caption) frame->setTitle(Caption(group));
      if (change == TChange::Items) fill();
      if (change == TChange::ItemIndex) check();
    });
  }

  void BuildImage(TImage& image, QWidget* client) {
    auto* l = new QLabel(client);
    // The picture is looked up among the compiled resources. A name that is not there gives an
    // empty pixmap and a blank label.
    l->setPixmap(QPixmap(":/images/" + Q(image.Picture)));
    l->setScaledContents(image.Stretch);
    Place(l, image);
    Watch(image, l, nullptr);
  }

  void BuildDirectoryList(TDirectoryListBox& dirs, QWidget* client) {
    auto* model = new QFileSystemModel(client);
    // Only directories are listed, without "." and "..". Every column but the name is hidden, as
    // is the header, which leaves a plain tree.
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model->setRootPath(Q(dirs.Root()));
    auto* tree = new QTreeView(client);
    tree->setModel(model);
    for (int column = 1; column < model->columnCount(); ++column) tree->hideColumn(column);
    tree->header()->hide();
    auto showRoot = [&dirs, model, tree] { tree->setRootIndex(model->index(Q(dirs.Root()))); };
    auto select = [&dirs, model, tree] {
      QModelIndex index = model->index(Q(dirs.Directory()));
      // Each ancestor is expanded so that the selected directory can be seen. The comparison keeps
      // currentChanged from firing when nothing has changed.
      for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) tree->expand(p);
      if (index != tree->currentIndex()) tree->setCurrentIndex(index);
      tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    };
    showRoot();
    select();
    // The model fills in and sorts in the background, and the view has its
    // size only once shown: each of these moves the selection, so it is
    // scrolled into view again after each.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, [select] { select(); });
    QObject::connect(model, &QFileSystemModel::layoutChanged, tree, [select] { select(); });
    QTimer::singleShot(0, tree, [select] { select(); });
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged,
                     [&dirs, model](const QModelIndex& index) {
                       // Both the user's choice and the selection made by select set the model's
                       // directory to the full path.
                       if (index.isValid()) dirs.SetDirectory(model->filePath(index).toStdString());
                     });
    Place(tree, dirs);
    // An Items change means a new root; a Text change means a new directory.
    Watch(dirs, tree, [showRoot, select](TChange change, int) {
      if (change == TChange::Items) showRoot();
      if (change == TChange::Text) select();
    });
  }

  void BuildDriveList(TDriveComboBox& drives, QWidget* client) {
    auto* c = new QComboBox(client);
    for (const auto& drive : drives.Items()) c->addItem(Q(drive));
    // The drive list is read only here; only later index changes follow the model.
    c->setCurrentIndex(drives.ItemIndex());
    QObject::connect(c, &QComboBox::currentIndexChanged, [&drives](int i) { drives.SetItemIndex(i); });
    Place(c, drives);
    Watch(drives, c, [&drives, c](TChange change, int) {
      if (change == TChange::ItemIndex) c->setCurrentIndex(drives.ItemIndex());
    });
  }

  std::vector<std::unique_ptr<View>> views_;
};

class FormWindow : public QMainWindow {
 public:
  // The status bar, main menu and popup menus among the form's direct children are built here.
  // Build ignores those classes, so tree_ then builds only the other controls.
  explicit FormWindow(TForm& form) : form_(form) {
    setWindowTitle(Caption(form));
    auto* client = new QWidget(this);
    setCentralWidget(client);
    for (const auto& child : form.Children()) {
      const std::string& cls = child->ClassName();
      if (cls == "TStatusBar") BuildStatusBar(static_cast<TStatusBar&>(*child));
      else if (cls == "TMainMenu") BuildMenu(*child);
      else if (cls == "TPopupMenu") BuildPopup(static_cast<TMenu&>(*child));
    }
    tree_.BuildChildren(form, client);
    // The window's height adds the menu bar's height to the form's client height.
    resize(form.ClientWidth, form.ClientHeight + menuBar()->sizeHint().height() + 24);
  }
  ~FormWindow() override { statusView_.reset(); }

  // Shown where it was when hidden (the first time where the system puts
  // it), always inside the screen's available area.
  void ShowInPlace() {
    // placed_ stays false until the window is first hidden while visible, so until then the system
    // chooses the place.
    if (placed_) KeepOnScreenAt(*this, place_);
    else KeepOnScreen(*this);
    show();
    raise();
    activateWindow();
  }
  void HideKeepingPlace() {
    // A place is recorded only while the window is visible, so hiding a window that is already
    // hidden keeps the earlier place.
    if (isVisible()) {
      place_ = frameGeometry().topLeft();
      placed_ = true;
    }
    hide();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The form decides; the window goes when the form hides it.
    event->ignore();
    form_.Close();
  }
  void changeEvent(QEvent* event) override {
    QMainWindow::changeEvent(event);
    // OnActivate runs only when the window becomes active, not when it loses activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && form_.OnActivate)
      form_.OnActivate();
  }
  void resizeEvent(QResizeEvent* event) override {
    QMainWindow::resizeEvent(event);
    // The form's Resize gets the client area's size, while Width and Height get the window's size
    // without its frame.
    form_.Resize(centralWidget()->width(), centralWidget()->height());
    form_.Width = width();
    form_.Height = height();
  }
  void moveEvent(QMoveEvent* event) override {
    QMainWindow::moveEvent(event);
    // Where a hidden window lies means nothing: the place kept counts.
    if (isVisible()) form_.Moved(x(), y());
  }

 private:
  void BuildStatusBar(TStatusBar& bar) {
    statusBar()->showMessage(Q(bar.SimpleText()));
    // Any change to the bar shows its SimpleText again.
    statusView_ = std::make_unique<View>(bar, nullptr, [this, &bar](TChange, int) {
      statusBar()->showMessage(Q(bar.SimpleText()));
    });
  }

  void BuildMenu(TComponent& menu) {
    for (const auto& child : menu.Children()) {
      auto& top = static_cast<TMenuItem&>(*child);
      QMenu* m = menuBar()->addMenu(Caption(top));
      tree_.BuildItems(top, m);
      // Top-level items are menus on the bar rather than items in a menu, so they get their own
      // views outside tree_.
      topViews_.push_back(std::make_unique<View>(top, nullptr, [&top, m](TChange, int) {
        m->menuAction()->setText(Caption(top));
        m->menuAction()->setVisible(top.Visible());
      }));
    }
  }

  void BuildPopup(TMenu& popup) {
    auto* menu = new QMenu(this);
    tree_.BuildItems(popup, menu);
    // The form's OnPopup is replaced by a handler that passes x and y to QMenu::popup as a
    // position on the screen.
    popup.OnPopup = [menu](int x, int y) { menu->popup(QPoint(x, y)); };
  }

  TForm& form_;
  WidgetTree tree_;
  bool placed_ = false;
  QPoint place_;
  std::unique_ptr<View> statusView_;
  std::vector<std::unique_ptr<View>> topViews_;
};

// A modal form as a dialog: closes when the form accepts its modal result.
class FormDialog : public QDialog, public IComponentObserver {
 public:
  // parent: the window the dialog is opened over; none gives a dialog
  // modal to the whole program.
  FormDialog(TForm& form, QWidget* parent) : QDialog(parent), form_(form) {
    // With CustomizeWindowHint only the listed hints are shown, so without biSystemMenu the dialog
    // has no close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form.BorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.BorderIcons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    // Modal to the windows it was opened from only: the help window, a
    // window of its own, stays usable while the dialog is open.
    if (parent) setWindowModality(Qt::WindowModal);
    setWindowTitle(Caption(form));
    tree_.BuildChildren(form, this);
    // Only a form with a maximise box can be resized.
    if (form.BorderIcons & biMaximize) resize(form.ClientWidth, form.ClientHeight);
    else setFixedSize(form.ClientWidth, form.ClientHeight);
    // The form says where; the screen keeps the whole dialog in view (a
    // dialog centred over a smaller window may start above or left of it).
    KeepOnScreenAt(*this, QPoint(form.Left, form.Top));
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    QObject::connect(help, &QShortcut::activated, [&form] { form.HelpKey(); });
    // The dialog takes the form's observer slot after building; the form's children have their own
    // views.
    form_.Observer = this;
  }
  ~FormDialog() override {
    if (form_.Observer == this) form_.Observer = nullptr;
  }

  void ComponentChanged(TComponent&, TChange change, int) override {
    if (change == TChange::Caption) setWindowTitle(Caption(form_));
    // Closed after the click that set the result has run to its end.
    if (change == TChange::ModalResult && form_.ModalResult() != 0)
      QMetaObject::invokeMethod(this, [this] { TryClose(); }, Qt::QueuedConnection);
  }

  void reject() override {
    // Escape clicks the cancel button; the window's close button cancels.
    if (TButton* cancel = FindCancelButton(form_)) cancel->Click();
    else form_.SetModalResult(mrCancel);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    // The dialog closes only when the form accepts its modal result, which lets CloseModal refuse.
    form_.SetModalResult(mrCancel);
  }
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && form_.OnActivate)
      form_.OnActivate();
  }
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    // A dialog has no menu or status bar, so its whole size is the form's client area.
    form_.Resize(width(), height());
  }

 private:
  void TryClose() {
    // When CloseModal refuses, the dialog stays open with the result still set, and the next
    // nonzero ModalResult change tries again. The value given to done becomes what exec returns.
    if (form_.ModalResult() != 0 && form_.CloseModal()) done(form_.ModalResult());
  }

  static TButton* FindCancelButton(TComponent& parent) {
    for (const auto& child : parent.Children()) {
      auto* button = dynamic_cast<TButton*>(child.get());
      // The search is depth-first and takes the first enabled Cancel button. A disabled one is
      // passed over, though its children are still searched.
      if (button && button->Cancel && button->Enabled()) return button;
      if (TButton* deeper = FindCancelButton(*child)) return deeper;
    }
    return nullptr;
  }

  TForm& form_;
  WidgetTree tree_;
};

QtRenderer::QtRenderer() = default;
QtRenderer::~QtRenderer() = default;

void QtRenderer::FormVisibilityChanged(TForm& form) {
  // Modal forms get no window here; RunModal shows them.
  if (form.Modal()) return;
  auto& window = windows_[&form];
  // Each form gets one window, created on its first visibility change and kept, so its place and
  // widgets survive hiding.
  if (!window) window = std::make_unique<FormWindow>(form);
  window->setWindowTitle(Caption(form));
  if (form.Visible()) window->ShowInPlace();
  else window->HideKeepingPlace();
}

QWidget* QtRenderer::OpenedOver() const {
  // An active modal dialog comes first, so a dialog opened from a dialog stacks over it. Otherwise
  // the first visible form window found is used. Null gives a dialog that is modal to the whole
  // program.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (const auto& [form, window] : windows_)
    if (window->isVisible()) return window.get();
  return nullptr;
}

void QtRenderer::RunModal(TForm& form) {
  FormDialog dialog(form, OpenedOver());
  // exec runs a nested event loop until TryClose calls done. The dialog and its widgets go when
  // RunModal returns.
  dialog.exec();
}
