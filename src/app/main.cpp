// discrelay: the game, windowed or headless (see README).
#include "app/GameApp.h"
#include "app/RunnerOptions.h"

#include <iostream>

int main(int argc, char** argv) {
    dr::RunnerOptions options;
    std::string error;
    if (!options.Parse(argc, argv, error)) {
        std::cerr << "discrelay: " << error << "\n" << dr::RunnerOptions::Usage();
        return 2;
    }
    if (options.help) {
        std::cout << dr::RunnerOptions::Usage();
        return 0;
    }
    return dr::GameApp(std::move(options)).Run();
}
