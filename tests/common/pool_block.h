#pragma once

// Holds threads of a thread pool busy until it goes (or is opened), so loads
// asked for meanwhile wait in the pool's queue.

#include <QSemaphore>
#include <QThreadPool>

class PoolBlock
{
public:
    // `threads` of the pool's threads; all of them when not given.
    explicit PoolBlock(QThreadPool& pool, int threads = -1) : threads_(threads < 0 ? pool.maxThreadCount() : threads)
    {
        for (int i = 0; i < threads_; ++i)
            pool.start([this] {
                running_.release();
                gate_.acquire();
            });
        running_.acquire(threads_);
    }
    ~PoolBlock() { open(); }
    PoolBlock(const PoolBlock&) = delete;
    PoolBlock& operator=(const PoolBlock&) = delete;

    void open()
    {
        if (!opened_)
            gate_.release(threads_);
        opened_ = true;
    }

private:
    int threads_;
    bool opened_ = false;
    QSemaphore running_;
    QSemaphore gate_;
};
