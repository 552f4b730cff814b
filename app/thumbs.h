#pragma once

// The thumbnail service: pictures are decoded on worker threads of its own pool.

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <vector>

inline constexpr int THUMB_PX = 320;
inline constexpr int BIG_PX = 1800;

class ThumbHub : public QObject
{
    Q_OBJECT

public:
    explicit ThumbHub(QObject* parent = nullptr);

    // Worker threads: max(2, min(6, cores - 1)), or 3 when the count is unknown.
    static int thread_count(int cores);

    QThreadPool pool;
    // Called with a picture's path whenever one of its images arrives.
    std::vector<std::function<void(const QString&)>> listeners;
};
