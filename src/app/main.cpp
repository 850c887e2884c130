// demoplayer: plays a demo data set (a packed archive or a main.demo
// description beside loose files). Everything lives in dp_app.
#include "app/player_main.h"

int main(int argc, char** argv) { return dp::playerMain(argc, argv); }
