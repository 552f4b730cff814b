// Opens the board in the folder given, reports on its standard output that it
// has done so ("r"), and then saves one state after another, reporting each
// ("s"), until it is killed. It goes on from the state it found, so a
// restarted loop continues the count. Run by the crash test; it stops by
// itself once that test is gone.

#include "save_loop.h"

#include <cstdio>
#include <exception>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BOARD_FOLDER\n", argv[0]);
        return 2;
    }
    const pid_t parent = getppid();
    try {
        Board board = Board::open(QString::fromLocal8Bit(argv[1]));
        QString why;
        qint64 n = save_loop::state_of(board.data, &why);
        if (n < 0) {
            std::fprintf(stderr, "save loop: opening gave no saved state: %s\n", qPrintable(why));
            return 3;
        }
        if (::write(STDOUT_FILENO, "r", 1) != 1)
            return 4;
        while (getppid() == parent) {
            save_loop::write_state(board, ++n);
            board.save();
            if (::write(STDOUT_FILENO, "s", 1) != 1)
                return 4;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "save loop: %s\n", error.what());
        return 5;
    }
    return 0;
}
