/*
 * Shows the help pages of one folder in a window with a search field, a hit list, a text browser
 * and navigation buttons. Each page is read once into its title, its plain text and its keywords.
 * QtHelp creates the window on the first request and keeps it, so later requests reuse its
 * history, search and folder. Each request reloads the pages only when its folder differs from the
 * last one, then either searches for a keyword or opens a named page. A hit stores its file and
 * the text to find, so opening it loads that page and moves to where the text first stands.
 */
#include "platform/qt/qt_help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/screen_fit.h"

namespace {

// One page of the help folder, as the search sees it.
struct HelpPage {
  // File is the full path a hit opens; Text is the page rendered to plain text, so a search never
  // matches markup or attribute values.
  QString File, Title, Text;
  QStringList Keywords;
};

// Returns the pattern's first capture group, trimmed, or an empty string when nothing matches.
// Case is ignored and dots cross line ends, so a title split over lines is still found.
QString Between(const QString& html, const QString& pattern) {
  auto match = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption)
                   .match(html);
  return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QList<HelpPage> ReadPages(const QString& folder) {
  QList<HelpPage> pages;
  // Only .html files directly in the folder are read, in name order. A file that cannot be opened
  // is skipped, so a missing or empty folder gives no pages and every search finds nothing.
  for (const QString& name : QDir(folder).entryList({"*.html"}, QDir::Files, QDir::Name)) {
    QFile file(folder + "/" + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString html = QString::fromUtf8(file.readAll());
    // A page without a title element gets an empty title, and its hits show none.
    HelpPage page{folder + "/" + name, Between(html, "<title>(.*?)</title>"), {}, {}};
    QTextDocument doc;
    doc.setHtml(html);
    page.Text = doc.toPlainText();
    // The keywords are read only from a meta tag written with name before content, both in double
    // quotes.
    QString keywords = Between(html, "<meta name=\"keywords\" content=\"(.*?)\"");
    // The ampersand entity is undone last, so an escaped "&amp;lt;" ends as the text "&lt;" rather
    // than as "<".
    keywords.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    // Blank pieces are dropped: "serial, , port" gives the keywords "serial" and "port".
    for (const QString& k : keywords.split(','))
      if (!k.trimmed().isEmpty()) page.Keywords << k.trimmed();
    pages << page;
  }
  return pages;
}

}  // namespace

class HelpWindow : public QWidget {
 public:
  HelpWindow() {
    setWindowTitle("Vesta Agent Help");
    setObjectName("HelpWindow");
    auto* search = new QWidget;
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(new QLabel("Search (keyword or word):"));
    keyword_ = new QLineEdit;
    keyword_->setObjectName("Keyword");
    results_ = new QListWidget;
    results_->setObjectName("Hits");
    searchLayout->addWidget(keyword_);
    searchLayout->addWidget(results_);
    browser_ = new QTextBrowser;
    browser_->setObjectName("Page");
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);
    auto* split = new QSplitter;
    split->addWidget(search);
    split->addWidget(browser_);
    split->setStretchFactor(1, 3);

    auto* buttons = new QHBoxLayout;
    // Each button's object name is its text without spaces ("Using help" becomes "Usinghelp").
    // Connecting with this as the context ends the handler together with the window.
    auto add = [&](const char* text, auto fn) {
      auto* b = new QPushButton(text);
      b->setObjectName(QString(text).remove(' '));
      QObject::connect(b, &QPushButton::clicked, this, fn);
      buttons->addWidget(b);
    };
    // The path is built when clicked, so the button follows a later change of folder.
    add("Contents", [this] { Open(folder_ + "/index.html"); });
    add("Back", [this] { browser_->backward(); });
    add("Forward", [this] { browser_->forward(); });
    add("Using help", [this] { Open(folder_ + "/using-help.html"); });
    buttons->addStretch();
    add("Open in browser", [this] { OpenInBrowser(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split);
    // Every edit runs the search again, so the list always matches the field.
    QObject::connect(keyword_, &QLineEdit::textChanged, this, [this] { Search(); });
    // Enter searches and opens the first hit.
    QObject::connect(keyword_, &QLineEdit::returnPressed, this, [this] {
      Search();
      if (results_->count() > 0) {
        results_->setCurrentRow(0);
        OpenHit(results_->item(0));
      }
    });
    QObject::connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { OpenHit(item); });
    QObject::connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OpenHit(item); });
    resize(900, 620);
    KeepOnScreen(*this);
  }

  void Show(const THelpRequest& request) {
    QString folder = QString::fromStdString(request.Folder);
    // Pages and style sheet are read again only for a new folder. Showing the same folder again
    // keeps what was read, so pages changed on disk meanwhile are not seen.
    if (folder != folder_) {
      folder_ = folder;
      pages_ = ReadPages(folder_);
      QFile css(folder_ + "/style.css");
      // A folder without style.css keeps the style sheet that was set before.
      if (css.open(QIODevice::ReadOnly)) browser_->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));
      Search();
    }
    if (request.Command == hcPartialKey) {
      keyword_->setText(QString::fromStdString(request.Keyword));
      // setText reports no change when the keyword equals the text already there, so the search is
      // run here as well.
      Search();
      keyword_->setFocus();
      // The contents page opens only when the browser shows nothing yet, so a keyword lookup keeps
      // the page being read.
      if (browser_->source().isEmpty()) Open(folder_ + "/index.html");
    } else {
      Open(QString::fromStdString(request.Page));
    }
    show();
    raise();
    activateWindow();
  }

 private:
  // A page, at its place when the name ends in "#place".
  void Open(const QString& page) {
    // For "/help/a.html#setup" the file is "/help/a.html" and the place is "setup". Without a '#'
    // the place is empty and the page opens at its top.
    const QString file = page.section('#', 0, 0), place = page.section('#', 1);
    if (!QFile::exists(file)) {
      browser_->setHtml("<h2>Help not found</h2><p>The help page <code>" + file.toHtmlEscaped() +
                        "</code> is missing. The help pages belong in the folder <code>help</code> "
                        "beside the program.</p>");
      return;
    }
    QUrl url = QUrl::fromLocalFile(file);
    if (!place.isEmpty()) url.setFragment(place);
    browser_->setSource(url);
  }

  // A search hit opens where the searched text stands in its page.
  void OpenHit(QListWidgetItem* item) {
    // The two roles hold what Search stored: the file, then the text to look for.
    Open(item->data(Qt::UserRole).toString());
    const QString text = item->data(Qt::UserRole + 1).toString();
    if (text.isEmpty()) return;
    // The search starts at the top, so it selects and scrolls to the text's first occurrence.
    browser_->moveCursor(QTextCursor::Start);
    browser_->find(text);
  }

  void OpenInBrowser() {
    // Nothing more is done when the desktop opens the URL. Otherwise the box belongs to the window
    // and deletes itself when closed.
    if (QDesktopServices::openUrl(browser_->source())) return;
    // Told without waiting for an answer: the help stays in use meanwhile.
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                "No web browser could be started to show this page. Install one (or "
                                "set it as the desktop's default browser) to read the help there.",
                                QMessageBox::Ok, this);
    box->setObjectName("NoBrowser");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }

  // Keywords that begin with the text first, then pages whose text holds it.
  void Search() {
    results_->clear();
    QString text = keyword_->text().trimmed();
    // Each hit keeps its page and the words to find in it.
    auto add = [this](const QString& label, const QString& file, const QString& find) {
      auto* item = new QListWidgetItem(label, results_);
      item->setData(Qt::UserRole, file);
      item->setData(Qt::UserRole + 1, find);
    };
    // With an empty field every keyword matches, since every string starts with the empty string,
    // so the whole keyword index is listed and then sorted by label. A hit looks for its keyword
    // when the page text holds it, otherwise for the typed text.
    for (const auto& page : pages_)
      for (const auto& k : page.Keywords)
        if (k.startsWith(text, Qt::CaseInsensitive))
          add(k + " — " + page.Title, page.File, page.Text.contains(k, Qt::CaseInsensitive) ? k : text);
    if (text.isEmpty()) {
      results_->sortItems();
      return;
    }
    // Text hits follow the keyword hits in page order, unsorted, so a page can appear both as a
    // keyword hit and as a text hit.
    for (const auto& page : pages_)
      if (page.Text.contains(text, Qt::CaseInsensitive))
        add("“" + text + "” in: " + page.Title, page.File, text);
  }

  QString folder_;
  QList<HelpPage> pages_;
  QLineEdit* keyword_;
  QListWidget* results_;
  QTextBrowser* browser_;
};

QtHelp::QtHelp() = default;
QtHelp::~QtHelp() = default;

void QtHelp::Show(const THelpRequest& request) {
  // The window is created on the first request only and then shown again on each later one.
  if (!window_) window_ = std::make_unique<HelpWindow>();
  window_->Show(request);
}
