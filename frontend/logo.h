// The product logo shown in the main window, drawn in code.
#pragma once
#include <QPixmap>

QPixmap draw_zolt_logo(int width, int height);
