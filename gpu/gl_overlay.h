#pragma once

// The projection of a layer drawn in the pixels of a width x height frame
// (y down): pushed over the current projection with an identity model-view,
// and both popped again (the model-view current at the end).
void taxi_gl_pixel_projection_push(double width, double height);
void taxi_gl_projection_pop();

// A whole texture as one quad from (x, y) to (x + w, y + h), its first row
// at the top (the texture bound and left bound).
void taxi_gl_texture_quad(unsigned texture, double x, double y, double w, double h);
