#include "app/ui/Prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

int Prompts::alert(QWidget *parent, const QString &message, const QString &informative, const QStringList &buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle(message);
    box.setText(message);
    box.setInformativeText(informative);
    box.setIcon(message == QLatin1String("Error") ? QMessageBox::Warning : QMessageBox::Information);
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *b = box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0)
            box.setDefaultButton(b);
        made.append(b);
    }
    box.exec();
    const int chosen = made.indexOf(box.clickedButton());
    return chosen < 0 ? int(buttons.size()) - 1 : chosen;
}

QString Prompts::chooseOpenFile(QWidget *parent, const QStringList &extensions)
{
    // The filter matches the extensions in any letter case, so a camera's
    // "CLIP.MOV" is offered as well as "clip.mov".
    QStringList patterns;
    for (const QString &ext : extensions) {
        QString pattern = QStringLiteral("*.");
        for (QChar c : ext) {
            if (c.isLetter())
                pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
            else
                pattern += c;
        }
        patterns << pattern;
    }
    const QString filter = QStringLiteral("Videos (%1)").arg(patterns.join(QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString Prompts::chooseFolder(QWidget *parent, const QString &message)
{
    return QFileDialog::getExistingDirectory(parent, message, QString(), QFileDialog::ShowDirsOnly);
}

void Prompts::openUrl(const QUrl &url) { QDesktopServices::openUrl(url); }

std::shared_ptr<Prompts> defaultPrompts() { return std::make_shared<Prompts>(); }
