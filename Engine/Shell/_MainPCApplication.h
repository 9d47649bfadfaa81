// The application the program starts until the game supplies its own: the factory and the names of
// the application configuration files.
#pragma once

class Application;

// The application object, created on the first call; null when there is no memory.
Application* create_application();
extern const char* const application_config_files;
