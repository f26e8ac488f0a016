// Access keys for menus, buttons and labels, chosen so that none repeats where they are typed.
#include "common/accesskeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <functional>
#include <vector>

QChar AccessKeyOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i; // a literal '&'
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

QString WithoutAccessKey(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i; // "&&" gives '&', "&x" gives 'x'
        plain += text[i];
    }
    return plain;
}

QString EscapeAccessKeys(const QString& text) {
    QString escaped = text;
    return escaped.replace('&', QStringLiteral("&&"));
}

namespace {
// Where a text could take its key: the first letter or digit of each word, then the others, each
// key once.
std::vector<int> candidatePositions(const QString& text) {
    std::vector<int> initials, others;
    QSet<QChar> seen;
    bool wordStart = true;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            ++i;
            wordStart = true;
            continue;
        }
        const bool letter = text[i].isLetterOrNumber();
        if (letter) (wordStart ? initials : others).push_back(i);
        wordStart = !letter;
    }
    std::vector<int> positions;
    for (const auto* list : {&initials, &others})
        for (int i : *list)
            if (!seen.contains(text[i].toUpper())) {
                seen.insert(text[i].toUpper());
                positions.push_back(i);
            }
    return positions;
}
} // namespace

QStringList WithAccessKeys(const QStringList& texts, const QString& taken) {
    QSet<QChar> used;
    for (QChar key : taken)
        used.insert(key.toUpper());
    for (const QString& text : texts)
        if (!AccessKeyOf(text).isNull()) used.insert(AccessKeyOf(text));

    // A matching of texts to free keys: each text takes the first free key in its order of
    // preference; only when none is free does it move an earlier text to another of that text's
    // keys (so the letters go round whenever they can).
    const int count = int(texts.size());
    std::vector<std::vector<int>> candidates(size_t(count), std::vector<int>{});
    for (int t = 0; t < count; ++t)
        if (AccessKeyOf(texts[t]).isNull())
            for (int position : candidatePositions(texts[t]))
                if (!used.contains(texts[t][position].toUpper())) candidates[size_t(t)].push_back(position);
    QHash<QChar, int> owner;                    // key -> text
    std::vector<int> chosen(size_t(count), -1); // text -> position
    std::function<bool(int, QSet<QChar>&)> place = [&](int t, QSet<QChar>& visited) {
        for (int position : candidates[size_t(t)]) {
            const QChar key = texts[t][position].toUpper();
            if (!owner.contains(key) && !visited.contains(key)) {
                owner[key] = t;
                chosen[size_t(t)] = position;
                return true;
            }
        }
        for (int position : candidates[size_t(t)]) {
            const QChar key = texts[t][position].toUpper();
            if (visited.contains(key)) continue;
            visited.insert(key);
            if (!owner.contains(key) || place(owner[key], visited)) {
                owner[key] = t;
                chosen[size_t(t)] = position;
                return true;
            }
        }
        return false;
    };
    for (int t = 0; t < count; ++t) {
        QSet<QChar> visited;
        place(t, visited);
    }

    QStringList result = texts;
    for (int t = 0; t < count; ++t)
        if (chosen[size_t(t)] >= 0) result[t].insert(chosen[size_t(t)], '&');
    return result;
}

namespace {
void giveActionsKeys(const QList<QAction*>& actions, const QString& taken = QString()) {
    QList<QAction*> items;
    QStringList texts;
    for (QAction* action : actions)
        if (!action->isSeparator() && !action->text().isEmpty()) {
            items << action;
            texts << action->text();
        }
    const QStringList keyed = WithAccessKeys(texts, taken);
    for (int i = 0; i < items.size(); ++i)
        if (keyed[i] != texts[i]) items[i]->setText(keyed[i]);
}
} // namespace

void GiveAccessKeys(QMenuBar* bar) {
    giveActionsKeys(bar->actions());
}

void GiveAccessKeys(QMenu* menu) {
    giveActionsKeys(menu->actions());
    for (QAction* action : menu->actions())
        if (action->menu()) GiveAccessKeys(action->menu());
}

void GiveAccessKeys(QWidget* window, const QString& taken) {
    QString reserved = taken;
    if (auto* main = qobject_cast<QMainWindow*>(window))
        if (auto* bar = qobject_cast<QMenuBar*>(main->menuWidget()))
            for (QAction* title : bar->actions())
                if (!AccessKeyOf(title->text()).isNull()) reserved += AccessKeyOf(title->text());

    // Buttons and labels of this window only, not of dialogs that have it as parent.
    QList<QAbstractButton*> buttons;
    QList<QLabel*> labels;
    QStringList texts;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->window() == window && !button->text().isEmpty()) {
            buttons << button;
            texts << button->text();
        }
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->window() == window && label->buddy() && !label->text().isEmpty()) {
            labels << label;
            texts << label->text();
        }
    // A group that is ticked to switch on what it holds is a check box too.
    QList<QGroupBox*> groups;
    for (QGroupBox* group : window->findChildren<QGroupBox*>())
        if (group->window() == window && group->isCheckable() && !group->title().isEmpty()) {
            groups << group;
            texts << group->title();
        }
    const QStringList keyed = WithAccessKeys(texts, reserved);
    int i = 0;
    for (QAbstractButton* button : buttons) {
        if (keyed[i] != texts[i]) button->setText(keyed[i]);
        ++i;
    }
    for (QLabel* label : labels) {
        if (keyed[i] != texts[i]) label->setText(keyed[i]);
        ++i;
    }
    for (QGroupBox* group : groups) {
        if (keyed[i] != texts[i]) group->setTitle(keyed[i]);
        ++i;
    }
}
