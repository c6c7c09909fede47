/*
 * Hands the command line to ApplicationMain, whose result becomes the exit status.
 */
#include "ApplicationMain.h"

int main(int argc, char **argv)
{
    return lustrava::ApplicationMain(argc, argv);
}
