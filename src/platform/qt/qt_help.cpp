#include "platform/qt/qt_help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One page of the help folder, as the search sees it.
struct HelpPage {
  QString File, Title, Text;
  QStringList Keywords;
};

QString Between(const QString& html, const QString& pattern) {
  auto match = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption)
                   .match(html);
  return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QList<HelpPage> ReadPages(const QString& folder) {
  QList<HelpPage> pages;
  for (const QString& name : QDir(folder).entryList({"*.html"}, QDir::Files, QDir::Name)) {
    QFile file(folder + "/" + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString html = QString::fromUtf8(file.readAll());
    HelpPage page{folder + "/" + name, Between(html, "<title>(.*?)</title>"), {}, {}};
    QTextDocument doc;
    doc.setHtml(html);
    page.Text = doc.toPlainText();
    QString keywords = Between(html, "<meta name=\"keywords\" content=\"(.*?)\"");
    keywords.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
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
    resize(900, 620);
    auto* search = new QWidget;
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(new QLabel("Search (keyword or word):"));
    keyword_ = new QLineEdit;
    results_ = new QListWidget;
    searchLayout->addWidget(keyword_);
    searchLayout->addWidget(results_);
    browser_ = new QTextBrowser;
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);
    auto* split = new QSplitter;
    split->addWidget(search);
    split->addWidget(browser_);
    split->setStretchFactor(1, 3);

    auto* buttons = new QHBoxLayout;
    auto add = [&](const char* text, auto fn) {
      auto* b = new QPushButton(text);
      QObject::connect(b, &QPushButton::clicked, this, fn);
      buttons->addWidget(b);
    };
    add("Contents", [this] { Open(folder_ + "/index.html"); });
    add("Back", [this] { browser_->backward(); });
    add("Forward", [this] { browser_->forward(); });
    add("Using help", [this] { Open(folder_ + "/using-help.html"); });
    buttons->addStretch();
    add("Open in browser", [this] { QDesktopServices::openUrl(browser_->source()); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split);
    QObject::connect(keyword_, &QLineEdit::textChanged, this, [this] { Search(); });
    QObject::connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
      Open(item->data(Qt::UserRole).toString());
    });
    QObject::connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
      Open(item->data(Qt::UserRole).toString());
    });
  }

  void Show(const THelpRequest& request) {
    QString folder = QString::fromStdString(request.Folder);
    if (folder != folder_) {
      folder_ = folder;
      pages_ = ReadPages(folder_);
      QFile css(folder_ + "/style.css");
      if (css.open(QIODevice::ReadOnly)) browser_->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));
      Search();
    }
    if (request.Command == hcPartialKey) {
      keyword_->setText(QString::fromStdString(request.Keyword));
      Search();
      keyword_->setFocus();
      if (browser_->source().isEmpty()) Open(folder_ + "/index.html");
    } else {
      Open(QString::fromStdString(request.Page));
    }
    show();
    raise();
    activateWindow();
  }

 private:
  void Open(const QString& file) {
    if (!QFile::exists(file)) {
      browser_->setHtml("<h2>Help not found</h2><p>The help page <code>" + file.toHtmlEscaped() +
                        "</code> is missing. The help pages belong in the folder <code>help</code> "
                        "beside the program.</p>");
      return;
    }
    browser_->setSource(QUrl::fromLocalFile(file));
  }

  // Keywords that begin with the text first, then pages whose text holds it.
  void Search() {
    results_->clear();
    QString text = keyword_->text().trimmed();
    auto add = [this](const QString& label, const QString& file) {
      auto* item = new QListWidgetItem(label, results_);
      item->setData(Qt::UserRole, file);
    };
    QStringList seen;
    for (const auto& page : pages_)
      for (const auto& k : page.Keywords)
        if (k.startsWith(text, Qt::CaseInsensitive)) add(k + " — " + page.Title, page.File);
    if (text.isEmpty()) {
      results_->sortItems();
      return;
    }
    for (const auto& page : pages_)
      if (page.Text.contains(text, Qt::CaseInsensitive)) add("“" + text + "” in: " + page.Title, page.File);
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
  if (!window_) window_ = std::make_unique<HelpWindow>();
  window_->Show(request);
}
