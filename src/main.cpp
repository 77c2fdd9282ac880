#include "shell/app.h"

int main() { return voro::shell::run(); }
