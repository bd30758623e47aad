# The Qt editor. Window classes only: they show the core's state and call
# its operations.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

add_library(brvgui STATIC
  platform/qthost.cpp
)
target_link_libraries(brvgui PUBLIC brvcore Qt6::Widgets Qt6::Network)
target_include_directories(brvgui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(brovanta app/main.cpp)
target_link_libraries(brovanta PRIVATE brvgui)
