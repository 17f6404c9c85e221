/*
 * Starts the host; once run() returns, the process exits with 0.
 */
#include "lib.hpp"

int main() { kolve::host::run(); }
