// Shader model 3 outputs: position, texture coordinates and a second colour.
vs_3_0
dcl_position v0
dcl_texcoord v1
dcl_position o0
dcl_texcoord0 o1
dcl_color1 o2
m4x4 o0, v0, c0
mov o1, v1
mov o2, c4
