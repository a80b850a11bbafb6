// The main of the window behaviour tests: one application object for the whole run, titled
// "Tolmaro".
#include <gtest/gtest.h>

#include "gui/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tolmaro::gui::Application app(argc, argv);
  app.SetTitle("Tolmaro");
  return RUN_ALL_TESTS();
}
