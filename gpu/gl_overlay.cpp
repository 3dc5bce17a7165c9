#include "gpu/gl_overlay.h"

#include <GL/gl.h>

void taxi_gl_pixel_projection_push(double width, double height)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void taxi_gl_projection_pop()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void taxi_gl_texture_quad(unsigned texture, double x, double y, double w, double h)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0), glVertex2d(x, y);
    glTexCoord2d(1, 0), glVertex2d(x + w, y);
    glTexCoord2d(1, 1), glVertex2d(x + w, y + h);
    glTexCoord2d(0, 1), glVertex2d(x, y + h);
    glEnd();
}
