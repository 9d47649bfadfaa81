// The trail program: PTC vertices already in world space, through the pipeline's view-projection variable
// ("VP__VIEWPROJECTION", rows c52 to c55); texture coordinates and the faded vertex colour pass through.
vs_2_0
def c99, 1, 0, 0, 0
dcl_position v0
dcl_texcoord v1
dcl_color v2
mov r0.xyz, v0
mov r0.w, c99.x
dp4 oPos.x, r0, c52
dp4 oPos.y, r0, c53
dp4 oPos.z, r0, c54
dp4 oPos.w, r0, c55
mov oT0.xy, v1
mov oD0, v2
