# Intune remediation, remediation script: restores the office's standard
# SketchUp environment where this user's differs. Run in the signed-in user's
# context, like the detection script, with the same settings.
#
# SketchUp is never closed here: while it runs (unsaved work) the restore
# waits up to $WaitSeconds for it to close, then gives up with exit status 5
# and changes nothing; the next scheduled run tries again.
#
# The exit statuses passed on are tidewell-cli restore's: 0 restored or
# already matching, 1 failed (everything put back), 2 usage error,
# 5 SketchUp still running, 6 digest mismatch (nothing changed).

# --- Set these for the office (the same as in the detection script) ---------
$Archive = 'https://files.example.office/sketchup/office-2024.qvl'
$Sha256 = '0000000000000000000000000000000000000000000000000000000000000000'
$Versions = @('2024')
$Parts = 'plugins,shortcuts,env'
$Cli = Join-Path $env:ProgramFiles 'Quorvel SketchUp Tidewell\tidewell-cli.exe'
$WaitSeconds = 300
# Safety backups of what each restore replaced (the newest 5 per version
# stay), and one JSON line per run.
$Folder = Join-Path $env:LOCALAPPDATA 'Quorvel SketchUp Tidewell'
$SafetyBackups = Join-Path $Folder 'SafetyBackups'
$Log = Join-Path $Folder 'rollout.log'
# ------------------------------------------------------------------------------

# Not 'Stop': Windows PowerShell would turn the program's standard error into
# a terminating error and lose its exit status.
[Console]::OutputEncoding = [Text.Encoding]::UTF8
if (-not (Test-Path -LiteralPath $Cli)) {
    Write-Output "tidewell-cli not found at $Cli"
    exit 1
}
New-Item -ItemType Directory -Force -Path $Folder | Out-Null
$worst = 0
foreach ($version in $Versions) {
    $output = & $Cli restore $Archive --version $version --parts $Parts --sha256 $Sha256 `
        --if-different --wait-for-sketchup $WaitSeconds --safety-backup-dir $SafetyBackups `
        --log $Log --no-progress 2>&1
    $status = $LASTEXITCODE
    switch ($status) {
        0 { Write-Output "SketchUp ${version}: in line" }
        5 { Write-Output "SketchUp ${version}: SketchUp is running, nothing changed; retried on the next run" }
        default { Write-Output "SketchUp ${version}: failed (exit $status)" }
    }
    $output | Select-Object -Last 20 | Write-Output
    if ($status -ne 0 -and $worst -eq 0) { $worst = $status }
}
exit $worst
