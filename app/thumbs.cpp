#include "thumbs.h"

#include <QThread>

#include <algorithm>

ThumbHub::ThumbHub(QObject* parent) : QObject(parent)
{
    pool.setMaxThreadCount(thread_count(QThread::idealThreadCount()));
}

int ThumbHub::thread_count(int cores)
{
    if (cores <= 0)
        return 3;
    return std::max(2, std::min(6, cores - 1));
}
