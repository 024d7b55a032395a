#pragma once

#include <QDialog>
#include <QPointer>

class AppDelegate;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of a running conversion, shown window-modal over the
// main window: one progress bar and one Cancel button.
class Window_Unique_Progress : public QDialog {
    Q_OBJECT
public:
    Window_Unique_Progress(AppDelegate *app, QWidget *parent);

    QPointer<QProgressBar> progressBar;
    QPointer<QLabel> labelStep; // which step runs, in words
    QPointer<QPushButton> btnCancel;

    // First press asks the job to stop at its next step; a second press stops it at once.
    void OnCancel();
    void setStepText(const QString &text);

protected:
    void reject() override; // Escape acts as Cancel
    void closeEvent(QCloseEvent *event) override; // so does the window's close button

private:
    AppDelegate *m_app;
};
