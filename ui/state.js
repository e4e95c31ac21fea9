// Page-wide state shared by the screens. It lives as long as the page; nothing of it is stored.

export const app = {
  /**
   * Version of the running program, sent as creator version with every backup. Start-up puts the
   * program's own version here (get_app_version); "1.0.0" is what archives record when it cannot.
   */
  APP_VERSION: '1.0.0',
  /** Online version description once the update check found a newer version, else null. */
  ONLINE_UPDATE_DATA: null,
  /** Counts of the last environment statistics applied on the backup screen. */
  currentEnvStats: { plugins: 0, shortcuts: 0, env: 0 },
  /** Archive the restore screens work on; null until one is chosen or given on the command line. */
  currentRestoreFilePath: null,
  /**
   * Versions installed but never started: restore targets with no environment of their own yet,
   * so a restore there has nothing to keep a safety backup of.
   */
  neverStarted: new Set(),
  /** Long work under way that closing the window would cut short from the user's view. */
  running: { backup: false, restore: false },
};
