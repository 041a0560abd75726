/*
 * Passes the arguments to DalvenorMain and returns its exit code.
 */
#include "Client/shell/kProgramMain.h"

int main(int argc, char *argv[]) { return DalvenorMain(argc, argv); }
