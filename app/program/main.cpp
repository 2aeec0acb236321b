// pandrel: the menu-bar program. See app/program/PandrelApp.h.
#include "app/program/PandrelApp.h"

int main(int argc, char** argv) {
    return pandrel::PandrelApp::main(argc, argv);
}
