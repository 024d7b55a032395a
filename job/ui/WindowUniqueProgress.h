#pragma once

#include <QDialog>
#include <QPointer>

class ConversionEngine;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of a running conversion, shown window-modal over the
// main window: one progress bar and one Cancel button. It watches the
// conversion engine (the step in words, the bar) and asks for a cancel with
// a signal.
class Window_Unique_Progress : public QDialog {
    Q_OBJECT
public:
    explicit Window_Unique_Progress(QWidget *parent);

    QPointer<QProgressBar> progressBar;
    QPointer<QLabel> labelStep; // which step runs, in words
    QPointer<QPushButton> btnCancel;

    // Shows what `engine` does from now on.
    void watch(ConversionEngine *engine);
    // Asks for a cancel: the first press stops the job at its next step, a
    // second stops it at once (the controller decides).
    void OnCancel();
    void setStepText(const QString &text);

signals:
    void cancelRequested();

protected:
    void reject() override; // Escape acts as Cancel
    void closeEvent(QCloseEvent *event) override; // so does the window's close button

private:
    void setBar(int minimum, int maximum, int value);
    void setBarPercent(float percent);

    QPointer<ConversionEngine> m_engine;
};
