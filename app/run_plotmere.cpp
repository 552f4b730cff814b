// The process entry: nothing but the program's own entry and its exit code.

#include "main.h"

int main(int argc, char** argv)
{
    return plotmere_main(argc, argv);
}
