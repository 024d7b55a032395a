#pragma once

#include <QList>
#include <QString>

// Manual pages whose OPTIONS come from the same table as the program's
// parser and --help, so that neither can go stale: a page's text is kept as
// a template with a line "@OPTIONS@", and each tool gives its options.
struct ManualOption {
    char letter = 0;       // the short spelling, 0 for none
    QString name;          // the long spelling without "--"
    QString valueName;     // what the value is called, empty for a flag
    QString help;          // as --help says it ("\n" continues the sentence)
};

// The options as troff paragraphs (.TP), each help a sentence.
QString manualOptionEntries(const QList<ManualOption> &options);
// `templateText` with its "@OPTIONS@" line replaced by the entries.
QString filledManual(const QString &templateText, const QList<ManualOption> &options);
