#include "app/ui/Prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace {

// The width the widest unbreakable word of `text` needs, so that a path or a
// file name is never broken inside; at most `limit`.
int widestWordWidth(const QString &text, const QFontMetrics &metrics, int limit)
{
    int widest = 0;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return std::min(widest + metrics.averageCharWidth(), limit);
}

// `text` as shown: a word joiner after every slash that a letter follows, so
// that a path inside a sentence is never broken after one of its slashes.
QString withPathsKeptWhole(const QString &text)
{
    static const QRegularExpression slash(QStringLiteral("/(?=\\S)"));
    QString shown = text;
    return shown.replace(slash, QStringLiteral("/") + QChar(0x2060));
}

} // namespace

int Prompts::alert(QWidget *parent, const QString &message, const QString &informative, const QStringList &buttons,
                   const QString &detail)
{
    QMessageBox box(parent);
    box.setWindowTitle(message);
    box.setText(message);
    const QString text = detail.isEmpty() ? informative : informative + QStringLiteral("\n\n") + detail;
    box.setInformativeText(withPathsKeptWhole(text));
    // The controller's "Error" alerts, in whatever language they are shown.
    box.setIcon(message == QCoreApplication::translate("AppDelegate", "Error") ? QMessageBox::Warning
                                                                               : QMessageBox::Information);
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *b = box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0)
            box.setDefaultButton(b);
        made.append(b);
    }
    // Left to itself the box wraps a long path at any letter and squeezes a
    // sentence into a column a word or two wide; make its text as wide as the
    // widest word needs and at least some fifty letters wide, up to most of
    // the screen.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        const int limit = screen ? screen->availableGeometry().width() * 4 / 5 : 1000;
        const QFontMetrics metrics(label->font());
        const int readable = std::min(50 * metrics.averageCharWidth(), limit);
        label->setMinimumWidth(std::max(readable, widestWordWidth(text, metrics, limit)));
    }
    box.exec();
    const int chosen = made.indexOf(box.clickedButton());
    return chosen < 0 ? int(buttons.size()) - 1 : chosen;
}

QString Prompts::chooseOpenFile(QWidget *parent, const QStringList &nameFilters, const QString &startFolder)
{
    // Qt's own panel: it shows the patterns as written and matches them in
    // any letter case, which the desktops' native panels do not all do.
    QFileDialog panel(parent);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setNameFilters(nameFilters);
    if (!startFolder.isEmpty())
        panel.setDirectory(startFolder);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return {};
    return panel.selectedFiles().first();
}

QString Prompts::chooseFolder(QWidget *parent, const QString &message, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(parent, message, startFolder, QFileDialog::ShowDirsOnly);
}

bool Prompts::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

std::shared_ptr<Prompts> defaultPrompts() { return std::make_shared<Prompts>(); }
