#pragma once
// The numbering of a Word file: the abstract numberings with their levels' formats, texts and
// starts, which numbering uses which, start overrides, and the markers of list items as the text
// system writes them, counted per numbering.

#include "editor/text/TextAttributes.h"
#include "platform/Error.h"

#include <QHash>
#include <QPair>
#include <QString>

#include <vector>

class DOCXNumbering {
public:
    // Reads a numbering part; false with *error set when it is not what it should be.
    bool read(const QByteArray& bytes, const QString& part, platform::Error* error);

    // The marker of the next item of the numbering's level ("\t1.\t"), and its list in *list;
    // empty for a level without markers. The level counts on, deeper levels start again.
    QString markerFor(int numId, int level, TextList* list);
    // The list a level's items have had so far, if any.
    const TextList* listOf(int numId, int level) const;
    // Every numbering starts counting again.
    void restartCounting() { m_counters.clear(); }

private:
    struct Level {
        QString format = QStringLiteral("decimal");
        QString text;
        qint64 start = 1;
    };

    QHash<int, std::vector<Level>> m_abstractNumbering;
    QHash<int, int> m_numberingToAbstract;
    QHash<QPair<int, int>, qint64> m_startOverrides;
    QHash<QPair<int, int>, TextList> m_lists;
    QHash<int, std::vector<qint64>> m_counters;
};
