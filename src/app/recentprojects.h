#pragma once
// The list of recent projects: newest first, each file once, at most a fixed number.
#include <QStringList>

class RecentProjects {
  public:
    static constexpr int Capacity = 8;

    explicit RecentProjects(QStringList files = {});
    // The file goes to the front; an older entry of it goes, and the oldest beyond the capacity.
    void add(const QString& file);
    void remove(const QString& file);
    const QStringList& files() const { return list; }

  private:
    QStringList list;
};
