// projectiles.h: projectile and projectile group definitions ('proj',
// 'prgr') and the "projectile" data array.
#pragma once

void projectiles_start(void);
void projectiles_new_map(void);
void projectiles_dispose_map(void);
void projectiles_dispose(void);
