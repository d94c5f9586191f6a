// Calls the canary module with the fault named on the command line; exits 0
// only if no sanitizer stopped it.
#include <cstring>
#include <iostream>

#include "standin/mex_loader.h"

using namespace standin;

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    mex_module m(argv[1]);
    auto x = dense(1, 3, {1, 2, 3});
    auto which = std::strcmp(argv[2], "read_past_end") == 0 ? dense(1, 1, {0}) : dense(1, 2, {0, 0});
    m.call(1, {x.get(), which.get()});
    std::cout << "no sanitizer report\n";
    return 0;
}
