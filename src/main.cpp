#include "shell/run.h"

int main(int argc, char** argv) { return voro::shell::run(argc, argv); }
